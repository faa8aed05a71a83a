#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the same commands with two builds of morvent-scan over a small corpus made here, in
# English and in Japanese, and says where their answers differ: the standard output, the
# messages and the exit status (a JSON answer's "seconds" aside). For a change that must leave
# every answer as it was: build the commit before it in a folder of its own and compare.
#   scripts/compare-answers.sh OLD-MORVENT-SCAN NEW-MORVENT-SCAN
set -euo pipefail
old="$(realpath "$1")"
new="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p shots/a shots/b shots/c shots/empty shots/deep/er
for n in 01 02 03 04 06 08 09 10 11 12; do printf 'x' >"shots/a/beauty.00$n.exr"; done
for n in 098 099 101; do printf 'x' >"shots/a/depth_$n.exr"; done
: >shots/a/empty.0001.exr
for t in u1_v1 u2_v1 u1_v2; do printf 'x' >"shots/b/tex_$t.exr"; done
for t in 1001 1002 1011; do printf 'x' >"shots/b/tex_diffuse.$t.exr"; done
for t in 1001 1011; do printf 'x' >"shots/b/tex_normal.$t.exr"; done
printf 'x' >"shots/c/n"$'\xff'"_001.jpg"
printf 'x' >"shots/c/n"$'\xff'"_003.jpg"
printf 'x' >shots/c/.hidden.0001.exr
printf 'x' >shots/c/stray.txt
printf 'x' >shots/c/shot_L.0001.exr
printf 'x' >shots/c/shot_R.0001.exr
printf 'x' >shots/c/shot_R.0002.exr
for n in 1 2 5; do printf 'x' >"shots/deep/er/f.$n.dpx"; done
printf '%s\n' shots/a/beauty.0001.exr shots/a/beauty.0003.exr x/y.0002.exr >list.txt

commands=(
  "--help" "--version" "-h" "--bogus" "-x" "--start" "--figure 11"
  "--pattern beauty.####.exr shots/a"
  "--pattern beauty.####.exr --format ranges shots/a"
  "--pattern beauty.####.exr --format frames shots/a"
  "--pattern beauty.####.exr --format json shots/a"
  "--pattern beauty.####.exr --format count shots/a"
  "--pattern beauty.####.exr --full-path -0 shots/a"
  "--pattern beauty.%04d.exr --frames 1-12x2 shots/a"
  "--pattern beauty.\$F4.exr --start 0 --end 14 shots/a"
  "--front beauty. --start 1 --end 12 --figure 4 --rear .exr shots/a"
  "--pattern nopadding.exr shots/a"
  "--pattern beauty.####.exr shots/nothere"
  "--pattern beauty.####.exr --check shots/a"
  "--pattern empty.####.exr --check --format json shots/a"
  "shots/a" "--format json shots/a" "--singles shots/c" "--format json shots/c"
  "-r shots" "-r --format json shots" "-r --format table shots" "-r --threads 1 shots"
  "--from-list list.txt" "--from-list list.txt --format json"
  "--pattern tex_u<U>_v<V>.exr shots/b"
  "--pattern tex_diffuse.<UDIM>.exr shots/b"
  "--pattern tex_diffuse.<UDIM>.exr --tiles 1001-1003 --format json shots/b"
  "--pattern shot_%V.####.exr shots/c"
  "--pattern shot_%V.####.exr --views L,R --format json shots/c"
  "--pattern beauty.####.exr --watch --timeout 0.2 shots/a"
  "--pattern beauty.####.exr --watch --timeout 0.2 --format json shots/a"
  "plan --shards 2 shots"
  "merge"
)
differ=0
run() { # binary, locale, command -> prints a record of its answer
  local status=0
  env -i PATH="$PATH" LC_ALL="$2" "$1" $3 >out 2>err </dev/null || status=$?
  sed -E 's/"seconds":[0-9.e+-]+/"seconds":_/g' out
  echo "== stderr"
  sed "s#$1#morvent-scan#g" err
  echo "== exit $status"
}
for locale in C.UTF-8 ja_JP.UTF-8; do
  for c in "${commands[@]}"; do
    run "$old" "$locale" "$c" >a.txt
    run "$new" "$locale" "$c" >b.txt
    if ! cmp -s a.txt b.txt; then
      differ=$((differ + 1))
      echo "DIFFERS ($locale): morvent-scan $c"
      diff a.txt b.txt | head -20 || true
    fi
  done
done
total=$((2 * ${#commands[@]}))
echo "$((total - differ)) of $total answers the same"
[ "$differ" -eq 0 ]
