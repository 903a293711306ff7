#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the asset tool need,
# only those that are missing. Safe to run again.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ccache
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpng-dev libfreetype-dev libmp3lame-dev fonts-dseg fonts-dejavu-core
  libcurl4-openssl-dev
  xvfb xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Another apt run (unattended upgrades, a parallel job) holds the lock: wait, don't fail.
apt_get() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}
# update waits for dpkg's lock but not for the package lists' lock: try again for a while.
for i in $(seq 1 30); do
  apt_get update -q && break
  [ "$i" -eq 30 ] && exit 1
  echo "apt-get update failed (is another apt run holding its lock?); trying again in 10 s" >&2
  sleep 10
done
apt_get install -y -q --no-install-recommends "${missing[@]}"
