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

# follow LABEL COUNT-COMMAND PID: waits for the process PID and, while it runs, prints a line
# every 30 s with the time so far and what COUNT-COMMAND says of how far it has got, so that a
# long stage on a slow machine is seen to be working; ends with the process's status. The
# lines go to this script's own standard output (descriptor 3), wherever the process's output
# is sent. with_progress LABEL COUNT-COMMAND COMMAND... runs COMMAND so.
exec 3>&1
follow() {
  local label="$1" count="$2" pid="$3" status=0 started="$SECONDS" tick
  while kill -0 "$pid" 2>/dev/null; do
    for ((tick = 0; tick < 30; ++tick)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 1
    done
    if kill -0 "$pid" 2>/dev/null; then echo "   $label: $((SECONDS - started)) s, $($count)" >&3; fi
  done
  wait "$pid" || status=$?
  return "$status"
}
with_progress() {
  local label="$1" count="$2"
  shift 2
  "$@" &
  follow "$label" "$count" $!
}

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVENT_TESTS=ON -DMORVENT_BENCH=ON \
  -DMORVENT_WERROR=ON
cmake --build build -j"$jobs"
# clang-tidy needs only the build's compile commands and what the build generated: it runs
# beside the tests and the sanitizer stage, whose tests spend much of their time waiting for
# processes and displays. In a process group of its own, which goes if this script ends first.
# scripts/tidy.py reads again only what it has not already found clean (in this clone or another).
tidy_files="$(grep -cE '"file": "'"$PWD"'/(src|tests)/' build/compile_commands.json || true)"
tidy_done() { echo "$(grep -c '^clang-tidy' build/clang-tidy.log 2>/dev/null || true) of $tidy_files files"; }
setsid python3 scripts/tidy.py build "$jobs" "$PWD/src/" "$PWD/tests/" >build/clang-tidy.log 2>&1 &
tidy=$!
trap 'kill -- -"$tidy" 2>/dev/null || true' EXIT
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMORVENT_SANITIZE=ON -DMORVENT_TESTS=ON \
  -DMORVENT_BENCH=OFF -DMORVENT_WERROR=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== clang-tidy (begun with the tests: $(tidy_done))"
follow clang-tidy tidy_done "$tidy" || {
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
  fuzz_runs() { echo "$(grep -oE '^#[0-9]+' build-fuzz/fuzz.log | tail -1 | tr -d '#') inputs tried"; }
  TMPDIR="$fuzz_tmp" ASAN_OPTIONS=detect_leaks=1 with_progress fuzz fuzz_runs \
    build-fuzz/fuzz_profile_file -max_total_time="${MORVENT_FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/seeds \
    >build-fuzz/fuzz.log 2>&1 || fuzz_status=$?
  tail -n 40 build-fuzz/fuzz.log
  fuzz_left="$(ls -A "$fuzz_tmp")"
  rm -rf "$fuzz_tmp"
  [ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
  [ -z "$fuzz_left" ] || { echo "the fuzzer left files behind: $fuzz_left"; exit 1; }
fi

echo "== format"
cmake --build build --target format-check
echo "All checks passed."
