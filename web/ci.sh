#!/usr/bin/env bash
# CI for the web build: installs what it needs (apt: emscripten, clang 16, chromium; npm
# packages of web/), builds the page and plays it in headless Chromium with touch.
# The first run builds the libraries for Emscripten (a few minutes, cached in
# $RK_WEB_DEPS); later runs take a minute or two.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

"$here/build.sh"
# The online match's step in wasm: the same checksums as the native builds (tests/net).
out="${RK_WEB_BUILD:-$here/../build-web}"
node "$out/online_replay.js" "$here/../tests/net/data/recorded_match.txt" |
    diff - "$here/../tests/net/data/recorded_match.sums" ||
    { echo "web test: the wasm build's online match step differs from the native builds'" >&2; exit 1; }
echo "web test: the online match replays to the native builds' checksums"
# The online tests play the page against the real server and the desktop game.
cmake --build "${RK_WEB_NATIVE:-$here/../build-web-native}" --target rinkora-server rinkora -j "${JOBS:-$(nproc)}"
rk_apt_install chromium
# Debian's nodejs comes without npm (a package of its own); a Node.js from elsewhere may
# bring its own npm, which Debian's would conflict with.
command -v npm >/dev/null || rk_apt_install npm
node_major=$(node -p 'process.versions.node.split(".")[0]')
if (( node_major < 20 )); then
    echo "web test: the browser driver (playwright-core) needs Node.js 20 or later; this is $(node --version)" >&2
    exit 1
fi
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
node --test --test-concurrency=1 test/deps.test.mjs test/browser.test.mjs test/app.test.mjs test/saves.test.mjs test/offline.test.mjs test/load.test.mjs test/online_link.test.mjs test/online.test.mjs
