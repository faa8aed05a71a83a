#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test with a temporary folder of its own (TMPDIR), made afresh, and fails it when the
# test leaves anything there: a run leaves nothing behind in the machine's /tmp.
#   leaves_nothing.sh FOLDER COMMAND [ARG...]
set -u
tmp=$1
shift
rm -rf "$tmp" "$tmp.runtime" && mkdir -p "$tmp" || exit 1
# Without a runtime folder Qt makes one in the temporary folder (runtime-$USER): the test gets
# one beside it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 0700 "$tmp.runtime" || exit 1
  export XDG_RUNTIME_DIR=$tmp.runtime
fi
TMPDIR=$tmp "$@"
status=$?
rm -rf "$tmp.runtime"
left=$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n')
if [ -n "$left" ]; then
  echo "left behind in the temporary folder $tmp:" >&2
  printf '  %s\n' $left >&2
  exit 1
fi
rmdir "$tmp"
exit "$status"
