#!/usr/bin/env bash
# `make bench-web`: builds the page, installs Chromium and playwright-core as web/ci.sh
# does, and runs web/bench.mjs (a phone with the CPU slowed 4x; its last line is
# `web: key=value ...`). Not part of CI: it takes several minutes.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

"$here/build.sh"
rk_apt_install chromium
command -v npm >/dev/null || rk_apt_install npm
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
node bench.mjs
# The frames alone (FRAMES, BUILDS) leave Lighthouse out.
[[ -n "${FRAMES:-}${BUILDS:-}" ]] || "$here/lighthouse.sh"
