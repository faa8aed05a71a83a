#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a prefix the user owns and checks what lands there.
#   check_install.sh BUILD-FOLDER VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/morvent"
# What is installed holds its own code, however the build's libraries were built: it needs no
# library of the build folder and looks in no folder for one.
for binary in "$prefix/bin/morvent" "$prefix/bin/morvent-scan" \
  "$prefix"/lib/python3/dist-packages/morvent/_morvent*.so; do
  [ -e "$binary" ] || continue
  if readelf -d "$binary" | grep -E 'NEEDED.*libmorvent|RPATH|RUNPATH'; then
    echo "$binary needs what the build folder holds"
    exit 1
  fi
done
desktop="$prefix/share/applications/morvent.desktop"
test -f "$desktop"
desktop-file-validate "$desktop"
grep -q '^Icon=morvent$' "$desktop"
grep -q '^StartupWMClass=Morvent$' "$desktop"
# It names the program where this install put it.
grep -qx "Exec=$prefix/bin/morvent" "$desktop"
# The command-line scan, its manual page and its completion.
test -x "$prefix/bin/morvent-scan"
[ "$("$prefix/bin/morvent-scan" --version)" = "morvent-scan $version" ]
# The manual pages, in English and Japanese, name the version they were built with.
for page in man1/morvent.1 man1/morvent-scan.1 ja/man1/morvent.1 ja/man1/morvent-scan.1; do
  grep -qF "\"Morvent $version\"" "$prefix/share/man/$page"
done
# grep reads man's whole output: grep -q would stop early and, under pipefail, man's SIGPIPE
# would fail the check.
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/morvent-scan.1" 2>/dev/null | grep 'EXIT STATUS' >/dev/null
  MANWIDTH=80 man -l "$prefix/share/man/man1/morvent.1" 2>/dev/null | grep 'XDG_CONFIG_HOME' >/dev/null
  MANWIDTH=80 man -l "$prefix/share/man/ja/man1/morvent-scan.1" 2>/dev/null | grep '終了ステータス' >/dev/null
fi
completion="$prefix/share/bash-completion/completions/morvent-scan"
bash -n "$completion"
# The words as bash splits a line ("=" breaks a word), and what each completes to.
while IFS='|' read -r words want; do
  # shellcheck disable=SC2086 # the words are split on purpose
  got="$(bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _morvent_scan
                  echo "${COMPREPLY[*]}"' _ "$completion" $words)"
  [ "$got" = "$want" ] || { echo "completion of '$words': got '$got', want '$want'"; exit 1; }
done <<'CASES'
morvent-scan --format =|names ranges frames json count table
morvent-scan --format = js|json
morvent-scan --format c|count
morvent-scan --format=r|--format=ranges
morvent-scan --strategy = sn|snapshot
morvent-scan --stra|--strategy
morvent-scan --fr|--front --frames --from-list
CASES
# The completion offers every option that --help lists.
for option in $("$prefix/bin/morvent-scan" --help | grep -oE '^ +(-[a-zA-Z0-9], )?--[a-z-]+' |
  grep -oE -- '--[a-z-]+'); do
  [ "$option" = --help-all ] && continue
  grep -qE -- "(^|[ \"])$option([ \"]|\$)" "$completion" ||
    { echo "the completion does not offer $option"; exit 1; }
done
for size in 16 32 48; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/morvent.png" | grep -q "$size x $size"
done
test -f "$prefix/share/icons/hicolor/scalable/apps/morvent.svg"
# The Python module, when it is built, where Debian's python3 looks below the prefix.
if [ -d "$build/python/morvent" ]; then
  module="$prefix/lib/python3/dist-packages/morvent"
  for file in __init__.py __init__.pyi py.typed; do test -f "$module/$file"; done
  [ "$(cd / && PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import morvent; print(morvent.__file__, morvent.FrameSet("1-3,5"))')" = \
    "$module/__init__.py 1-3,5" ]
fi
# The program's folder is writable, so its settings can be saved beside it.
test -w "$prefix/bin"
echo "install ok"
