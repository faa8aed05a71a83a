#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Japanese manual pages as a Japanese user reads them, rendered by man under ja_JP.UTF-8:
# nothing groff warns about, no word broken with a hyphen (option names, variables and keys are
# copied as they stand), no half-width space after 、 or 。 where a source line was joined; at
# the widths of ordinary terminals, each rendered within a generous bound (groff 1.22.4 can loop
# on a line it cannot break).
#   check_ja_manuals.sh BUILD-FOLDER
set -euo pipefail
build="$1"
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "FAIL: the locale ja_JP.UTF-8 is not there (scripts/setup.sh makes it)"
  exit 1
fi
status=0
for page in morvent morvent-scan; do
  file="$build/man/ja/$page.1"
  for width in 50 62 80 100 132; do
    errors="$(mktemp)"
    text="$(LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 MANWIDTH=$width \
      timeout 60 man -l "$file" 2>"$errors" | col -b)" || echo "FAIL: $page at $width columns did not end" >>"$errors"
    if [ -s "$errors" ]; then
      echo "FAIL: $page at $width columns: $(cat "$errors")"
      status=1
    fi
    rm -f "$errors"
    if ! grep -q '^説明' <<<"$text"; then
      echo "FAIL: $page at $width columns is not Japanese"
      status=1
    fi
    # A hyphen that groff added (U+2010), or a word cut at the end of a line.
    if grep -n $'\u2010' <<<"$text"; then
      echo "FAIL: $page at $width columns hyphenates"
      status=1
    fi
    if grep -nE '[、。] [^ ]' <<<"$text"; then
      echo "FAIL: $page at $width columns has a space after 、 or 。"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo PASS
exit "$status"
