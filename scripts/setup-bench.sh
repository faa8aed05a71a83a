#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the benchmarks need besides what scripts/setup.sh installs for building and
# testing, from Debian's packages: the peers some benchmarks are measured against (oiiotool of
# OpenImageIO, for bench_check_full). CI never runs the benchmarks, so the test command does not
# install these.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/setup.sh openimageio-tools
