#!/usr/bin/env bash
# Lighthouse on the page (mobile, its default simulated throttling), served on 127.0.0.1
# from build-web/ (or $RK_WEB_BUILD), in Debian's Chromium; run by `make bench-web` after
# web/bench.mjs. Prints `lighthouse: performance=... tbt_ms=...`, the medians of RUNS runs
# (default 3). Lighthouse itself is kept in $RK_LIGHTHOUSE (default ~/.cache/rinkora-lighthouse).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

out="${RK_WEB_BUILD:-$here/../build-web}"
[[ -f "$out/index.html" ]] || "$here/build.sh"
rk_apt_install chromium
command -v npm >/dev/null || rk_apt_install npm
tools="${RK_LIGHTHOUSE:-$HOME/.cache/rinkora-lighthouse}"
# 12.x: the last Lighthouse that runs on Debian 12's Node.js 18 and on 20.
version=12.8.2
if [[ ! -x "$tools/node_modules/.bin/lighthouse" ]] ||
    [[ "$(node -p "require('$tools/node_modules/lighthouse/package.json').version")" != "$version" ]]; then
    npm install --prefix "$tools" --no-audit --no-fund --loglevel=error "lighthouse@$version"
fi
cd "$here"
RK_WEB_BUILD="$out" node lighthouse.mjs "$tools/node_modules/.bin/lighthouse"
