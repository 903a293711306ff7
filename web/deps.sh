#!/usr/bin/env bash
# Builds SDL2, SDL2_image (PNG and WebP), SDL2_ttf (with FreeType), SDL2_mixer and Box2D for Emscripten
# from Debian's source packages, static, into a cache folder that later builds reuse.
# Emscripten's own ports (-sUSE_SDL=2 ...) would download, so we build these ourselves.
#
#   web/deps.sh            build what is missing (a few minutes the first time)
#   RK_WEB_DEPS=DIR        the cache folder (default ~/.cache/rinkora-web)
#   JOBS=N                 parallel jobs
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"
rk_apt_install "${RK_WEB_APT[@]}" dpkg-dev xz-utils

cache="$RK_WEB_DEPS"
prefix="$cache/prefix"
src="$cache/src"
work="$cache/build"
jobs="${JOBS:-$(nproc)}"

# Bump when a package, its options or the toolchain change: the cache is then rebuilt.
recipe="v5 emscripten=$(emcc --version | head -1) clang=$(clang-16 --version | head -1) sdl2=2.26.5 image=2.6.3 ttf=2.20.1 mixer=2.6.2 box2d=2.4.1 freetype=2.12.1 webp=1.2.4"
upToDate() { [[ -f "$prefix/.recipe" && "$(cat "$prefix/.recipe")" == "$recipe" ]]; }

mkdir -p "$cache"

# libqrencode (the invite's QR code) has a folder of its own, so that adding it rebuilt
# nothing else: built into a temporary folder and renamed into place whole, under its own
# lock; a folder that is there is complete.
qrencode="$cache/qrencode-4.1.1"
if [[ ! -f "$qrencode/lib/libqrencode.a" ]]; then
    exec 8>"$cache/.qrencode.lock"
    flock 8
    if [[ ! -f "$qrencode/lib/libqrencode.a" ]]; then
        echo "web deps: building qrencode"
        tmp="$(mktemp -d "$cache/qrencode.XXXXXX")"
        # Only the upstream tarball is needed; Debian's own patches are left aside.
        (cd "$tmp" && apt-get source -q --download-only qrencode >"$tmp/fetch.log" 2>&1) || true
        tarball="$(ls "$tmp"/qrencode_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)"
        [[ -n "$tarball" ]] || { cat "$tmp/fetch.log" >&2; echo "web deps: no qrencode source" >&2; exit 1; }
        tar -C "$tmp" -xf "$tarball"
        if ! { emcmake cmake -S "$tmp/qrencode-4.1.1" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
                 -DCMAKE_INSTALL_PREFIX="$tmp/prefix" -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF \
                 -DWITHOUT_PNG=ON && cmake --build "$tmp/build" -j "${JOBS:-$(nproc)}" && cmake --install "$tmp/build"; } \
                 >"$tmp/build.log" 2>&1; then
            tail -30 "$tmp/build.log" >&2
            echo "web deps: qrencode failed; the whole log is $tmp/build.log" >&2
            exit 1
        fi
        rm -rf "$qrencode"
        mv "$tmp/prefix" "$qrencode"
        rm -rf "$tmp"
    fi
    exec 8>&-
fi

# Two builds at once (two checkouts, CI beside a developer) share the cache: readers
# (this check, web/build.sh while it links) hold the lock shared, a rebuild holds it
# alone, so no one removes or installs into a folder another build is using.
mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n -s 9; then
    echo "web deps: waiting for another build of $cache"
    flock -s 9
fi
if upToDate; then
    echo "web deps: up to date in $prefix"
    exit 0
fi
if ! flock -n 9; then
    echo "web deps: waiting for another build of $cache"
    flock 9
fi
# The build we waited for may have been this very recipe.
if upToDate; then
    echo "web deps: up to date in $prefix"
    exit 0
fi

rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$src" "$work"

# Debian's sources need deb-src entries: mirror the machine's own Debian entries (the
# deb822 file of Debian 12, or the one-line sources.list) with the source type.
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package: libsdl2$'; then
    echo "web deps: adding deb-src entries to apt's sources"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        sed -E 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            rk_sudo tee /etc/apt/sources.list.d/rinkora-deb-src.sources >/dev/null
    elif grep -qE '^deb ' /etc/apt/sources.list 2>/dev/null; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            rk_sudo tee /etc/apt/sources.list.d/rinkora-deb-src.list >/dev/null
    else
        echo "web deps: no Debian entries in apt's sources to add deb-src entries for" >&2
        exit 1
    fi
    rk_apt_update
fi

# package name in apt, folder inside the orig tarball
fetch() {
    local pkg="$1" dir="$2"
    if [[ ! -d "$src/$dir" ]]; then
        # apt warns that it downloads as root, unsandboxed: expected here.
        (cd "$src" && apt-get source -q --download-only "$pkg" >"$src/$pkg.log" 2>&1) ||
            { cat "$src/$pkg.log" >&2; exit 1; }
        local tarball
        tarball="$(ls "$src"/"${pkg}"_*.orig.tar.* | grep -v -e '-ft2' -e '\.asc$' | head -1)"
        tar -C "$src" -xf "$tarball"
        [[ -d "$src/$dir" ]] || { echo "web deps: $tarball has no $dir" >&2; exit 1; }
    fi
}

build() {
    local name="$1" dir="$2"
    shift 2
    echo "web deps: building $name"
    local log="$work/$name.log"
    # MinSizeRel (-Os): the page downloads every byte of the code.
    if ! { emcmake cmake -S "$src/$dir" -B "$work/$name" -G Ninja \
             -DCMAKE_BUILD_TYPE=MinSizeRel \
             -DCMAKE_INSTALL_PREFIX="$prefix" \
             -DCMAKE_FIND_ROOT_PATH="$prefix" \
             -DCMAKE_PREFIX_PATH="$prefix" \
             -DBUILD_SHARED_LIBS=OFF \
             -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
             "$@" &&
           cmake --build "$work/$name" -j "$jobs" &&
           cmake --install "$work/$name"; } >"$log" 2>&1; then
        tail -40 "$log" >&2
        echo "web deps: $name failed; the whole log is $log" >&2
        exit 1
    fi
}

# Waits for every build started since the last call; fails when any did.
waitAll() {
    local failed=0
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    pids=()
    [[ $failed == 0 ]] || exit 1
}

fetch libsdl2 SDL2-2.26.5
fetch libsdl2-image SDL2_image-2.6.3
fetch freetype freetype-2.12.1
fetch libsdl2-ttf SDL2_ttf-2.20.1
fetch libsdl2-mixer SDL2_mixer-2.6.2
fetch box2d box2d-2.4.1
fetch libwebp libwebp-1.2.4

# SDL2 and FreeType first: the others find them in the prefix.
pids=()
build sdl2 SDL2-2.26.5 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF & pids+=($!)
build freetype freetype-2.12.1 -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON & pids+=($!)
build box2d box2d-2.4.1 -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF & pids+=($!)
# The decoder alone: the page only reads WebP.
build webp libwebp-1.2.4 -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF \
    -DWEBP_ENABLE_SIMD=OFF & pids+=($!)
waitAll

# Only what the game loads: WebP images, grey PNGs (the goal bursts' alpha, through the
# decoder SDL_image carries), WAV sounds, MP3 music (Vorbis is nearly free).
# Not vendored: WebP comes from the prefix.
build image SDL2_image-2.6.3 -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
    -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=ON -DSDL2IMAGE_WEBP_SHARED=OFF & pids+=($!)
build ttf SDL2_ttf-2.20.1 -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF & pids+=($!)
build mixer SDL2_mixer-2.6.2 -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_VORBIS=STB \
    -DSDL2MIXER_WAVE=ON & pids+=($!)
waitAll

echo "$recipe" > "$prefix/.recipe"
echo "web deps: built into $prefix"
