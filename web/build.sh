#!/usr/bin/env bash
# Builds the web version of the game into build-web/ (or $RK_WEB_BUILD): index.html,
# files.json and the hashed, gzipped files it lists (web/pack.mjs). Installs what is missing first:
# the native build's packages (the asset tool runs natively), emscripten, and the
# Emscripten build of the libraries (web/deps.sh, cached in $RK_WEB_DEPS).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$here/env.sh"

out="${RK_WEB_BUILD:-$root/build-web}"
native="${RK_WEB_NATIVE:-$root/build-web-native}"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
rk_apt_install "${RK_WEB_APT[@]}"
"$here/deps.sh"

# The assets come from the native asset tool.
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DRK_BUILD_TESTS=OFF -DRK_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" --target assets -j "$jobs"

prefix="$RK_WEB_DEPS/prefix"
# Held while we compile and link against the cache, so another checkout's web/deps.sh
# does not rebuild it under us (it waits).
exec 9>"$RK_WEB_DEPS/.lock"
flock -s 9
if [[ ! -f "$out/CMakeCache.txt" ]]; then
    emcmake cmake -S "$root" -B "$out" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        -DRK_WEB_ASSETS="$native/assets"
fi
cmake --build "$out" -j "$jobs"

echo "web build: $out/index.html (serve the folder, e.g. python3 -m http.server -d $out 8000)"
