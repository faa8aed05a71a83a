#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up the machine, builds Morvent for release in a build folder of its own (build-deb/, so
# that neither this nor the test command undoes the other's configuration) and makes its Debian
# package: build-deb/package/morvent_<version>_<arch>.deb, and with the Python module
# (-DMORVENT_PYTHON=ON, the default) python3-morvent_<version>_<arch>.deb. Arguments go to CMake's
# configuration (-DMORVENT_PACKAGE_MAINTAINER=..., -DMORVENT_WEB=...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DMORVENT_TESTS=OFF -DMORVENT_BENCH=OFF "$@"
cmake --build build-deb -j"$(nproc)" --target deb
ls build-deb/package/*.deb
