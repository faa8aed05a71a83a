#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One task of the tree scan's job array, the same line for every task: the scan takes its shard
# from SLURM_ARRAY_TASK_ID and writes it beside the other shards' files (through a temporary
# name, so that a killed task leaves nothing that looks finished).
#   sbatch --array=0-15 scan_array.sbatch PLAN OUT-FOLDER MORVENT-SCAN [WORDS BEFORE IT...]
#SBATCH --job-name=morvent-scan
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
plan="$1"
out="$2"
shift 2
status=0
"$@" -r --plan "$plan" --format json -o "$out/shard-$SLURM_ARRAY_TASK_ID.jsonl" || status=$?
# 1 says that frames are missing: an answer, not a failed task.
if [ "$status" -eq 1 ]; then status=0; fi
exit "$status"
