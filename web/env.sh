# Sourced by the web scripts: the Emscripten environment and the tools it needs.

# Debian's emscripten runs its JS tools with node and finds acorn & co. only here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Debian's emscripten drives clang 14, which lacks C++20 pieces the game uses (lambdas
# capturing structured bindings); clang 16 from the same release works with it.
export EM_LLVM_ADD_VERSION=16 EM_CLANG_ADD_VERSION=16
RK_WEB_APT=(emscripten clang-16 lld-16 llvm-16 cmake ninja-build)
# The Emscripten build of the libraries, built once by web/deps.sh.
export RK_WEB_DEPS="${RK_WEB_DEPS:-$HOME/.cache/rinkora-web}"

rk_sudo() {
    if [[ "$(id -u)" -ne 0 ]]; then sudo "$@"; else "$@"; fi
}

# apt-get update waits for dpkg's lock but not for the package lists' lock, which another
# apt run (the daily update at boot, a parallel job) may hold: try again for a while.
rk_apt_update() {
    local i
    for i in $(seq 1 30); do
        rk_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q && return 0
        echo "apt-get update failed (is another apt run holding its lock?); trying again in 10 s" >&2
        sleep 10
    done
    return 1
}

# Installs the Debian packages named, only those that are missing. The package lists are
# refreshed once for all the scripts of one run.
rk_apt_install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing: ${missing[*]}"
    if [[ -z "${RK_APT_UPDATED:-}" ]]; then
        rk_apt_update
        export RK_APT_UPDATED=1
    fi
    rk_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -q --no-install-recommends "${missing[@]}"
}
