#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the asset tool need,
# only those that are missing. Safe to run again.
set -euo pipefail
source "$(dirname "$0")/apt.sh"

PACKAGES=(
  cmake g++ make pkg-config ccache python3
  clang clang-format clang-tidy
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpng-dev libwebp-dev libfreetype-dev libmp3lame-dev fonts-dseg fonts-dejavu-core
  libcurl4-openssl-dev
  libwebsockets-dev libwebsockets-evlib-uv libuv1-dev libqrencode-dev openssl libssl-dev curl
  redis-server libhiredis-dev coturn
  clang libclang-rt-14-dev
  xvfb xdotool libx11-dev
  vde2 nftables iproute2
)

rk_apt_install "${PACKAGES[@]}"
