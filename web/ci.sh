#!/usr/bin/env bash
# CI for the web build: installs what it needs (apt: emscripten, clang 16, chromium; npm
# packages of web/), builds the page and plays it in headless Chromium with touch.
# The first run builds the libraries for Emscripten (a few minutes, cached in
# $RK_WEB_DEPS); later runs take a minute or two.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

"$here/build.sh"
rk_apt_install chromium
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
node --test test/browser.test.mjs
