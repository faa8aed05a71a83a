#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up the machine, then builds and runs the whole test suite: the normal build (warnings
# are errors), the same tests under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, clang-tidy, the settings-file fuzzer for a bounded time, and the
# formatting check.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVENT_TESTS=ON -DMORVENT_BENCH=ON \
  -DMORVENT_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMORVENT_SANITIZE=ON -DMORVENT_TESTS=ON \
  -DMORVENT_BENCH=OFF -DMORVENT_WERROR=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== clang-tidy"
run-clang-tidy -quiet -p build -j "$jobs" "$PWD/src/" "$PWD/tests/" >build/clang-tidy.log 2>&1 || {
  grep -E "warning:|error:" build/clang-tidy.log | sort -u
  echo "clang-tidy found problems (full log: build/clang-tidy.log)"
  exit 1
}

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz"
  cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j"$jobs"
  mkdir -p build-fuzz/corpus
  # In a temporary folder of its own, which must be empty when the fuzzer has ended.
  fuzz_tmp="$(mktemp -d)"
  fuzz_status=0
  TMPDIR="$fuzz_tmp" ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz_profile_file \
    -max_total_time="${MORVENT_FUZZ_SECONDS:-60}" -rss_limit_mb=4096 -artifact_prefix=build-fuzz/ \
    build-fuzz/corpus fuzz/seeds || fuzz_status=$?
  fuzz_left="$(ls -A "$fuzz_tmp")"
  rm -rf "$fuzz_tmp"
  [ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
  [ -z "$fuzz_left" ] || { echo "the fuzzer left files behind: $fuzz_left"; exit 1; }
fi

echo "== format"
cmake --build build --target format-check
echo "All checks passed."
