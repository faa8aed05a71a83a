#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stand-in for morvent-scan's plan, shard and merge modes, to develop and check the cluster
# harness without the program: the same command lines and files, with one record per folder in
# place of the series found.
#   fake_scan.sh plan ROOT --shards N [--history PREVIOUS.jsonl] [-o FILE]
#   fake_scan.sh -r --plan PLAN [--shard K | --shard-from VAR] --format json [-o FILE]
#   fake_scan.sh -r --format json [-o FILE] ROOT
#   fake_scan.sh merge [-o FILE] FILES...
# The shard comes from --shard, else from SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX. Paths are
# written as given (no quotes or backslashes in them: this is no JSON writer).
set -euo pipefail
export LC_ALL=C

die() {
  echo "fake_scan: $*" >&2
  exit 2
}

# The folder records of the folders under each root, recursively.
folder_records() {
  local root
  for root in "$@"; do
    find "$root" -type d -print
  done | sort -u | sed 's/.*/{"type":"folder","path":"&"}/'
}

# Writes standard input to FILE through a temporary name beside it, or to standard output.
write_out() {
  if [ -z "$output" ]; then
    cat
    return
  fi
  local temporary
  temporary="$(dirname "$output")/.$(basename "$output").$$.part"
  cat >"$temporary"
  mv -f "$temporary" "$output"
}

# The strings of one JSON array field of a line: "roots":["a","b"] gives a and b, one a line.
array_field() {
  sed -n "s/.*\"$1\":\[\([^]]*\)\].*/\1/p" | tr ',' '\n' | sed -n 's/^"\(.*\)"$/\1/p'
}

number_field() {
  sed -n "s/.*\"$1\":\([0-9][0-9]*\).*/\1/p"
}

mode=scan
output=""
plan=""
shard=""
shards=""
root=""
files=()
[ "${1:-}" = plan ] && { mode=plan; shift; }
[ "${1:-}" = merge ] && { mode=merge; shift; }
while (($#)); do
  case "$1" in
  -r | --format=json) ;;
  --format) [ "${2:-}" = json ] || die "only --format json"; shift ;;
  -o) output="$2"; shift ;;
  --plan) plan="$2"; shift ;;
  --shard) shard="$2"; shift ;;
  --shard-from) shard="${!2:-}"; shift ;;
  --shards) shards="$2"; shift ;;
  --history) shift ;;
  -*) die "unknown option $1" ;;
  *) if [ "$mode" = merge ]; then files+=("$1"); else root="$1"; fi ;;
  esac
  shift
done

case "$mode" in
plan)
  if [ -z "$root" ] || [ -z "$shards" ]; then die "plan ROOT --shards N"; fi
  # The root and its first level alone go to shard 0; each sub-tree of the second level whole to
  # one shard, in turn.
  mapfile -t trees < <(find "$root" -mindepth 2 -maxdepth 2 -type d | sort)
  {
    for ((k = 0; k < shards; k++)); do
      roots=""
      count=0
      for ((i = k; i < ${#trees[@]}; i += shards)); do
        roots+="${roots:+,}\"${trees[i]}\""
        count=$((count + $(find "${trees[i]}" | wc -l)))
      done
      tops=""
      if ((k == 0)); then
        while read -r top; do tops+="${tops:+,}\"$top\""; done < <(find "$root" -maxdepth 1 -type d | sort)
      fi
      echo "{\"type\":\"shard\",\"shard\":$k,\"shards\":$shards,\"roots\":[$roots],\"folders\":[$tops],\"entries\":$count}"
    done
  } | write_out
  ;;
scan)
  if [ -z "$plan" ]; then
    [ -n "$root" ] || die "-r ROOT or -r --plan PLAN"
    folder_records "$root" | write_out
    exit 0
  fi
  shard="${shard:-${SLURM_ARRAY_TASK_ID:-${JOB_COMPLETION_INDEX:-}}}"
  [ -n "$shard" ] || die "no shard: --shard K, or SLURM_ARRAY_TASK_ID"
  line="$(grep "\"shard\":$shard," "$plan")" || die "shard $shard is not in $plan"
  total="$(number_field shards <<<"$line")"
  mapfile -t roots < <(array_field roots <<<"$line")
  mapfile -t tops < <(array_field folders <<<"$line")
  {
    {
      if ((${#roots[@]})); then folder_records "${roots[@]}"; fi
      if ((${#tops[@]})); then printf '%s\n' "${tops[@]}" | sed 's/.*/{"type":"folder","path":"&"}/'; fi
    } | sort -u >"${TMPDIR:-/tmp}/fake_scan.$$"
    cat "${TMPDIR:-/tmp}/fake_scan.$$"
    echo "{\"type\":\"shard_done\",\"shard\":$shard,\"shards\":$total,\"folders\":$(wc -l <"${TMPDIR:-/tmp}/fake_scan.$$"),\"entries\":0,\"errors\":0,\"seconds\":0}"
    rm -f "${TMPDIR:-/tmp}/fake_scan.$$"
  } | write_out
  ;;
merge)
  ((${#files[@]})) || die "merge FILES..."
  total=0
  done_list=" "
  for file in "${files[@]}"; do
    last="$(tail -n 1 "$file")"
    [[ "$last" == *'"type":"shard_done"'* ]] || continue
    done_list+="$(number_field shard <<<"$last") "
    n="$(number_field shards <<<"$last")"
    ((n > total)) && total="$n"
  done
  missing=()
  for ((k = 0; k < total; k++)); do
    [[ "$done_list" == *" $k "* ]] || missing+=("$k")
  done
  if ((${#missing[@]})); then
    echo "merge: no shard_done for shard ${missing[*]}" >&2
    exit 3
  fi
  for file in "${files[@]}"; do
    [[ "$(tail -n 1 "$file")" == *'"type":"shard_done"'* ]] && grep -v '"type":"shard_done"' "$file"
  done | sort -u | write_out
  ;;
esac
