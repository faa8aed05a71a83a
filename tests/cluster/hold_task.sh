#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs COMMAND, but the first attempt of the array task INDEX waits first, long enough for the
# test to cancel it while it runs; a requeued attempt (SLURM_RESTART_COUNT above 0) goes straight
# on. Each attempt adds a line to LOG, and the held one creates LOG.held once it is waiting.
#   hold_task.sh INDEX LOG COMMAND...
set -euo pipefail
index="$1"
log="$2"
shift 2
if [ "${SLURM_ARRAY_TASK_ID:-}" = "$index" ]; then
  echo "attempt ${SLURM_RESTART_COUNT:-0} of task $index (job ${SLURM_JOB_ID:-?})" >>"$log"
  if [ "${SLURM_RESTART_COUNT:-0}" = 0 ]; then
    : >"$log.held"
    sleep 600
  fi
fi
exec "$@"
