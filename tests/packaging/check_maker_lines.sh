#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A maker line may hold any text: it must build and show exactly what the packager set.
#   check_maker_lines.sh SOURCE-FOLDER VERSION
set -euo pipefail
source="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
copyright='© 2026 "Quoted" Maker'
web='C:\path\n\"x'
mail='Mail: maker@localhost \ "x"'
cmake -S "$source/tests/packaging" -B "$work" -DMORVENT_SOURCE="$source" -DMORVENT_VERSION="$version" \
  -DMORVENT_COPYRIGHT="$copyright" -DMORVENT_WEB="$web" -DMORVENT_MAIL="$mail" >/dev/null
cmake --build "$work" >/dev/null
got="$("$work/print_maker_lines")"
want="$copyright|$web|$mail"
if [ "$got" != "$want" ]; then
  printf 'FAIL: got  %q\n      want %q\n' "$got" "$want"
  exit 1
fi
echo PASS
