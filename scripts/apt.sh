# Sourced by the install scripts: apt-get through sudo when not root, waiting for other
# apt runs instead of failing.

rk_sudo() {
    if [[ "$(id -u)" -ne 0 ]]; then sudo "$@"; else "$@"; fi
}

rk_apt_get() {
    rk_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# apt-get update waits for dpkg's lock but not for the package lists' lock, which another
# apt run (the daily update at boot, a parallel job) may hold: try again for a while.
rk_apt_update() {
    local i
    for i in $(seq 1 30); do
        rk_apt_get update -q && return 0
        echo "apt-get update failed (is another apt run holding its lock?); trying again in 10 s" >&2
        sleep 10
    done
    return 1
}

# Installs the Debian packages named, only those that are missing. The package lists are
# refreshed once for all the scripts of one run.
rk_apt_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing: ${missing[*]}"
    if [[ -z "${RK_APT_UPDATED:-}" ]]; then
        rk_apt_update
        export RK_APT_UPDATED=1
    fi
    rk_apt_get install -y -q --no-install-recommends "${missing[@]}"
}
