#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the benchmarks need besides what scripts/setup.sh installs for building and
# testing, from Debian's packages: the peers some benchmarks are measured against
# (oiiotool of OpenImageIO, for bench_check_full). CI never runs the benchmarks, so the test
# command does not install these.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
packages=(openimageio-tools)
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
