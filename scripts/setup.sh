#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs everything Morvent needs to build, run and test, from Debian's packages, and the
# further packages named as arguments (scripts/setup-bench.sh names those of the benchmarks).
#   scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=(
  g++ make ninja-build cmake pkg-config liburing-dev
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-tools-dev qt6-l10n-tools libgl-dev libxcb1-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  desktop-file-utils file
  dpkg-dev lintian appstream man-db
  libfuse3-dev fuse3
  qt6-translations-l10n fonts-ipafont-gothic locales
  xvfb xauth openbox metacity xdotool xclip x11-utils dbus-x11 at-spi2-core
  libfuse3-dev fuse3 libxfixes-dev libx11-dev
  libopenexr-dev qt6-image-formats-plugins
  slurm-wlm munge
  pybind11-dev python3-dev python3-pytest python3-mypy
  python3-build python3-skbuild python3-exceptiongroup ninja-build patchelf
  stress-ng libsimdjson-dev gettext
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Japanese locale, for the command line's and the manuals' Japanese as a user reads them
# (LANG=ja_JP.UTF-8 man -l, the C library's own messages).
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Making the locale ja_JP.UTF-8"
  $sudo localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi
