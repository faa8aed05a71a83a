#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command line and the Python module load no UI toolkit: neither they nor any library they
# load is Qt, or one of the libraries only Qt brings (ICU, glib, pcre2, double-conversion, b2).
#   check_no_toolkit.sh FILE...
set -euo pipefail
status=0
for file in "$@"; do
  [ -e "$file" ] || { echo "FAIL: $file is not there"; exit 1; }
  loaded="$(ldd "$file")" || { echo "FAIL: ldd $file: $loaded"; exit 1; }
  bad="$(printf '%s\n' "$loaded" | awk '{print $1}' |
    grep -E '^lib(Qt[0-9]|icu|glib-|gobject-|pcre2-|double-conversion|b2\.)' || true)"
  if [ -n "$bad" ]; then
    echo "FAIL: $file loads $(printf '%s' "$bad" | tr '\n' ' ')"
    status=1
  else
    echo "ok: $file loads $(printf '%s\n' "$loaded" | awk '{print $1}' | tr '\n' ' ')"
  fi
done
exit "$status"
