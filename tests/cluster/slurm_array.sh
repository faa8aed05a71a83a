#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree scan as a job array on a real scheduler: a single-node Slurm of the test's own, a
# generated tree planned into 16 shards, one array task a shard (the same command line for every
# task), one task cancelled while it runs and requeued, then the merge, which must equal a single
# recursive scan of the tree byte for byte; the merge without a shard's file, or with a shard file
# cut short, fails naming that shard, and a retried task's file given twice changes nothing.
#   slurm_array.sh MORVENT-SCAN
# Exits 77 (skipped) where the daemons cannot start, unless MORVENT_REQUIRE_CLUSTER=1 or CI=true,
# where that is a failure.
set -euo pipefail
scan="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=slurm_cluster.sh
source "$here/slurm_cluster.sh"

shards=16
held=5      # the task cancelled while it runs, then requeued
dropped=12  # the shard whose file the merge is given without
limit=180   # what one wait takes at most
export LC_ALL=C.UTF-8

work="$(mktemp -d)"
cleanup() {
  stop_cluster
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*"
  if [ -n "${job:-}" ]; then
    echo "tasks:"
    squeue -h -j "$job" -t all -r -o '  %K %T %r' 2>/dev/null | sort -n || true
    for f in "$work"/logs/*; do
      [ -s "$f" ] && { echo "--- ${f##*/}:"; tail -n 20 "$f"; }
    done
  fi
  exit 1
}

# Runs the command, which is to fail naming shard $1: with an exit status above 1, since 0 and 1
# are the answers of a complete scan (1: frames are missing), and its messages naming the shard.
expect_missing_shard() {
  local shard="$1" what="$2"
  shift 2
  local status=0
  "$@" >"$work/bad-merge.jsonl" 2>"$work/bad-merge.err" || status=$?
  ((status > 1)) || fail "$what: merge exited $status: $(cat "$work/bad-merge.err")"
  grep -Eq "(^|[^0-9])$shard([^0-9]|\$)" "$work/bad-merge.err" ||
    fail "$what: merge's messages do not name shard $shard: $(cat "$work/bad-merge.err")"
}

# The tree: 8 sequences of 25 shots, each shot a series of 20 frames with gaps here and there;
# every seventh shot has a nested folder of its own series, a few have a second series of
# another padding, and one folder is empty, one has no series, one has a Japanese name with a
# space in it.
make_tree() {
  local root="$1" seq shot frame gap names folder
  for ((seq = 0; seq < 8; seq++)); do
    for ((shot = 0; shot < 25; shot++)); do
      folder="$root/seq_$seq/shot_$(printf %03d "$shot")"
      mkdir -p "$folder"
      names=()
      for ((frame = 1001; frame <= 1020; frame++)); do
        gap=$(((seq * 25 + shot) * 7 + frame))
        ((gap % 11 == 0 || (shot % 4 == 0 && frame >= 1008 && frame <= 1010))) && continue
        names+=("$folder/plate.$frame.exr")
      done
      touch "${names[@]}"
      if ((shot % 7 == 0)); then
        mkdir -p "$folder/comp/v002"
        touch "$folder"/comp/comp_{01..18}.png "$folder"/comp/v002/comp_{03..09}.png
      fi
      ((shot % 5 == 2)) && touch "$folder"/matte_{1..9}.tif "$folder"/matte_{11..14}.tif
    done
  done
  mkdir -p "$root/empty" "$root/notes" "$root/ショット 01"
  touch "$root/notes/readme.txt" "$root/notes/todo.md"
  touch "$root/ショット 01"/カット_{0001..0030}.jpg
}

if ! start_cluster; then
  if [ "${MORVENT_REQUIRE_CLUSTER:-}" = 1 ] || [ "${CI:-}" = true ]; then
    fail "the cluster did not start: $cluster_error"
  fi
  echo "SKIP: a Slurm cluster cannot start on this machine: $cluster_error"
  exit 77
fi
echo "cluster up in $cluster_dir (SLURM_CONF=$SLURM_CONF)"

cd "$work"
make_tree tree
mkdir out logs
# Exit status 1 only says that frames are missing; the merge must answer with the same.
reference_status=0
"$scan" -r --format json tree >reference.jsonl || reference_status=$?
((reference_status <= 1)) || fail "the single recursive scan exited $reference_status"
"$scan" plan tree --shards "$shards" >plan.jsonl || fail "plan exited $?"
[ "$(grep -c . plan.jsonl)" = "$shards" ] ||
  fail "the plan has $(grep -c . plan.jsonl) shards, not $shards: $(head -c 2000 plan.jsonl)"

# Every task the same line; only the hold in front of it holds the one task back.
job="$(sbatch --parsable --array=0-$((shards - 1)) --chdir="$work" --output="$work/logs/%a.log" \
  "$here/scan_array.sbatch" "$work/plan.jsonl" "$work/out" \
  "$here/hold_task.sh" "$held" "$work/attempts" "$scan")" || fail "sbatch failed"
job="${job%%;*}"
echo "job array $job submitted"

wait_until "$limit" test -e "$work/attempts.held" || fail "task $held did not start"
[ "$(task_state "$job" "$held")" = RUNNING ] || fail "task $held is $(task_state "$job" "$held")"
scancel "${job}_$held" || fail "scancel failed"
held_is() {
  [ "$(task_state "$job" "$held")" = "$1" ]
}
wait_until "$limit" held_is CANCELLED ||
  fail "task $held is $(task_state "$job" "$held") after scancel"

# Every task but the held one has ended (whether it completed is checked next).
others_ended() {
  ! squeue -h -j "$job" -t all -r -o '%K %T' 2>/dev/null | grep -v "^$held " |
    grep -Eq ' (PENDING|CONFIGURING|RUNNING|COMPLETING|SUSPENDED|REQUEUED|RESIZING)'
}
wait_until "$limit" others_ended || fail "the other tasks did not end"
[ "$(squeue -h -j "$job" -t all -r -o '%K %T' | grep -v "^$held " | grep -c ' COMPLETED$')" = \
  $((shards - 1)) ] || fail "not every other task completed"

# The cancelled task left nothing that looks finished, and the merge says which shard is missing.
[ ! -e "out/shard-$held.jsonl" ] || fail "the cancelled task left out/shard-$held.jsonl"
expect_missing_shard "$held" "with task $held cancelled" "$scan" merge out/shard-*.jsonl

# Requeued, it runs again at once (Slurm holds a requeued job back for the credential's lifetime,
# two minutes, unless told otherwise).
scontrol requeue "${job}_$held" || fail "scontrol requeue failed"
scontrol update jobid="${job}_$held" StartTime=now || fail "scontrol update StartTime=now failed"
wait_until "$limit" held_is COMPLETED ||
  fail "the requeued task $held is $(task_state "$job" "$held")"
[ "$(grep -c . attempts)" = 2 ] || fail "task $held ran $(grep -c . attempts) times, not twice"

for ((k = 0; k < shards; k++)); do
  [ -s "out/shard-$k.jsonl" ] || fail "no out/shard-$k.jsonl"
  tail -n 1 "out/shard-$k.jsonl" | grep -Eq '"type": ?"shard_done"' ||
    fail "the last line of out/shard-$k.jsonl is no shard_done record: $(tail -n 1 "out/shard-$k.jsonl")"
done
leftover="$(find out -type f ! -name 'shard-*.jsonl')"
[ -z "$leftover" ] || fail "files left beside the shards' files: $leftover"

merge_status=0
"$scan" merge out/shard-*.jsonl >merged.jsonl || merge_status=$?
((merge_status == reference_status)) ||
  fail "merge exited $merge_status, the single recursive scan $reference_status"
cmp reference.jsonl merged.jsonl || {
  diff reference.jsonl merged.jsonl | head -n 20
  fail "the merge differs from a single recursive scan"
}

# A retried task whose two attempts both wrote a file: the duplicates go.
cp "out/shard-$held.jsonl" "out/retry-$held.jsonl"
merge_status=0
"$scan" merge out/shard-*.jsonl "out/retry-$held.jsonl" >merged-twice.jsonl || merge_status=$?
((merge_status == reference_status)) || fail "merge with a shard given twice exited $merge_status"
cmp reference.jsonl merged-twice.jsonl || fail "a shard given twice changes the merge"
rm "out/retry-$held.jsonl"

# Without one shard's file, and with one cut short (no shard_done), the merge fails naming it.
others=()
for ((k = 0; k < shards; k++)); do ((k == dropped)) || others+=("out/shard-$k.jsonl"); done
expect_missing_shard "$dropped" "without out/shard-$dropped.jsonl" "$scan" merge "${others[@]}"
head -n -1 "out/shard-$dropped.jsonl" >"cut-$dropped.jsonl"
expect_missing_shard "$dropped" "with out/shard-$dropped.jsonl cut short" \
  "$scan" merge "${others[@]}" "cut-$dropped.jsonl"

echo "PASS: $shards tasks, task $held cancelled and requeued, merge equals the single scan" \
  "($(grep -c . reference.jsonl) lines)"
