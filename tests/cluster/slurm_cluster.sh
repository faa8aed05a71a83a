# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the tests that need a Slurm cluster: a single-node Slurm of the test's own, from
# Debian's slurm-wlm and munge, in a temporary folder of its own, run as the current user.
#
#   start_cluster   makes $cluster_dir, starts munged (its own key and socket), slurmctld and
#                   slurmd (one node, cluster_node, with this machine's CPUs, in the partition
#                   cluster_partition) on free ports, waits until the node takes jobs, and exports
#                   SLURM_CONF for sbatch, squeue, scancel and scontrol. Returns non-zero with the
#                   reason in cluster_error when the daemons cannot start (whatever it had started
#                   is stopped again).
#   stop_cluster    cancels the cluster's jobs, stops the daemons and whatever of the jobs is left,
#                   and removes $cluster_dir; safe to call more than once, and when nothing started.
#   wait_until SECONDS COMMAND...
#                   runs COMMAND until it succeeds, for at most SECONDS (a limit for a machine that
#                   never gets there, not a time to wait: a busy machine only takes longer).
#   task_state JOB INDEX
#                   prints the state of one task of a job array (PENDING, RUNNING, COMPLETED,
#                   CANCELLED, ...), as long as the controller remembers it.
#
# The caller sets its own traps: `trap stop_cluster EXIT` (and INT and TERM ending the script) so
# that the daemons and the folder go on every way out.

cluster_dir=""
cluster_error=""
cluster_node=morvent0
cluster_partition=scan
cluster_pids=()

wait_until() {
  local limit="$1" start
  shift
  start="$(date +%s)"
  until "$@"; do
    (($(date +%s) - start < limit)) || return 1
    sleep 0.5
  done
}

# The TCP ports something listens on, from /proc (no tool needed), one a line, in decimal.
_cluster_listening_ports() {
  local file
  for file in /proc/net/tcp /proc/net/tcp6; do
    [ -r "$file" ] || continue
    # local address is IP:PORT in hex; state 0A is LISTEN.
    while read -r _ local _ state _; do
      [ "$state" = 0A ] && echo "$((16#${local##*:}))"
    done < <(tail -n +2 "$file")
  done
}

# A port in 20000-59999 that nothing listens on and that is not among the arguments.
_cluster_free_port() {
  local port used
  used=" $(_cluster_listening_ports | tr '\n' ' ') $* "
  while :; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [[ "$used" == *" $port "* ]] || break
  done
  echo "$port"
}

# Whether the process is still there (a daemon that failed has gone).
_cluster_alive() {
  kill -0 "$1" 2>/dev/null
}

_cluster_gone() {
  ! kill -0 "$1" 2>/dev/null
}

_cluster_fail() {
  local log
  cluster_error="$1"
  shift
  for log in "$@"; do
    [ -s "$log" ] && cluster_error+=$'\n'"--- ${log##*/}:"$'\n'"$(tail -n 15 "$log")"
  done
  _cluster_stop_daemons
  return 1
}

# wait_until for a daemon: gives up at once when the daemon PID has gone.
_cluster_await() {
  local pid="$1" limit="$2" start
  shift 2
  start="$(date +%s)"
  until "$@"; do
    _cluster_alive "$pid" && (($(date +%s) - start < limit)) || return 1
    sleep 0.2
  done
}

_cluster_munge_ready() {
  [ -S "$cluster_dir/munge-socket/munge.socket" ] &&
    munge -n -S "$cluster_dir/munge-socket/munge.socket" 2>/dev/null |
    unmunge -S "$cluster_dir/munge-socket/munge.socket" >/dev/null 2>&1
}

_cluster_controller_up() {
  scontrol ping 2>/dev/null | grep -q 'is UP'
}

_cluster_node_idle() {
  [ "$(sinfo -h -n "$cluster_node" -o %t 2>/dev/null)" = idle ]
}

_cluster_write_conf() {
  local ctld_port="$1" node_port="$2" user host
  user="$(id -un)"
  host="$(hostname -s)"
  : >"$cluster_dir/plugstack.conf"
  cat >"$cluster_dir/slurm.conf" <<EOF
# A single-node cluster of one test, in $cluster_dir.
ClusterName=morventtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster_dir/munge-socket/munge.socket
StateSaveLocation=$cluster_dir/state
SlurmdSpoolDir=$cluster_dir/spool
SlurmctldPidFile=$cluster_dir/log/slurmctld.pid
SlurmdPidFile=$cluster_dir/log/slurmd.pid
SlurmctldLogFile=$cluster_dir/log/slurmctld.log
SlurmdLogFile=$cluster_dir/log/slurmd.log
PlugStackConfig=$cluster_dir/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
InactiveLimit=0
KillWait=2
MinJobAge=600
SlurmctldTimeout=60
SlurmdTimeout=60
NodeName=$cluster_node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=$cluster_partition Nodes=$cluster_node Default=YES MaxTime=INFINITE State=UP
EOF
}

_cluster_stop_daemons() {
  local pid i
  # Last started, first stopped: the node, the controller, then munged.
  for ((i = ${#cluster_pids[@]} - 1; i >= 0; i--)); do
    pid="${cluster_pids[i]}"
    kill "$pid" 2>/dev/null || continue
    wait_until 15 _cluster_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cluster_pids=()
}

start_cluster() {
  local tool ctld_port node_port ctld node tries
  cluster_error=""
  for tool in munged munge unmunge slurmctld slurmd sbatch squeue scancel scontrol sinfo; do
    command -v "$tool" >/dev/null || {
      cluster_error="$tool is missing (scripts/setup.sh installs slurm-wlm and munge)"
      return 1
    }
  done
  # munged wants every folder above its socket open to everyone (execute), and its key private.
  cluster_dir="$(mktemp -d "${TMPDIR:-/tmp}/morvent-slurm.XXXXXX")"
  chmod 755 "$cluster_dir"
  mkdir -m 700 "$cluster_dir/munge"
  mkdir -m 755 "$cluster_dir/munge-socket"
  mkdir "$cluster_dir/state" "$cluster_dir/spool" "$cluster_dir/log"
  head -c 1024 /dev/urandom >"$cluster_dir/munge/munge.key"
  chmod 600 "$cluster_dir/munge/munge.key"

  munged -F --socket="$cluster_dir/munge-socket/munge.socket" \
    --key-file="$cluster_dir/munge/munge.key" --pid-file="$cluster_dir/munge/munged.pid" \
    --seed-file="$cluster_dir/munge/munged.seed" --log-file="$cluster_dir/log/munged.log" \
    >"$cluster_dir/log/munged.out" 2>&1 &
  cluster_pids+=($!)
  _cluster_await "${cluster_pids[-1]}" 120 _cluster_munge_ready ||
    _cluster_fail "munged did not start" "$cluster_dir/log/munged.out" || return 1

  export SLURM_CONF="$cluster_dir/slurm.conf"
  # A port free when looked at may be taken before the daemon binds it: a few tries.
  for tries in 1 2 3; do
    ctld_port="$(_cluster_free_port)"
    node_port="$(_cluster_free_port "$ctld_port")"
    _cluster_write_conf "$ctld_port" "$node_port"
    rm -rf "${cluster_dir:?}/state/"* "${cluster_dir:?}/spool/"*
    slurmctld -D -i -f "$SLURM_CONF" >"$cluster_dir/log/slurmctld.out" 2>&1 &
    ctld=$!
    if ! _cluster_await "$ctld" 120 _cluster_controller_up; then
      kill "$ctld" 2>/dev/null || true
      wait "$ctld" 2>/dev/null || true
      grep -qi 'address already in use' "$cluster_dir/log/slurmctld.out" && continue
      _cluster_fail "slurmctld did not start" "$cluster_dir/log/slurmctld.out" \
        "$cluster_dir/log/slurmctld.log" || return 1
    fi
    cluster_pids+=("$ctld")
    slurmd -D -N "$cluster_node" -f "$SLURM_CONF" >"$cluster_dir/log/slurmd.out" 2>&1 &
    node=$!
    if ! _cluster_await "$node" 120 _cluster_node_idle; then
      if ! _cluster_alive "$node" && grep -qi 'address already in use' "$cluster_dir/log/slurmd.out"; then
        wait "$node" 2>/dev/null || true
        kill "$ctld" 2>/dev/null || true
        wait "$ctld" 2>/dev/null || true
        unset 'cluster_pids[-1]'
        continue
      fi
      cluster_pids+=("$node")
      _cluster_fail "slurmd did not start, or its node does not take jobs ($(sinfo -h -o '%t %E' 2>&1))" \
        "$cluster_dir/log/slurmd.out" "$cluster_dir/log/slurmd.log" "$cluster_dir/log/slurmctld.log" ||
        return 1
    fi
    cluster_pids+=("$node")
    return 0
  done
  _cluster_fail "no free ports for slurmctld and slurmd after $tries tries" \
    "$cluster_dir/log/slurmctld.out" "$cluster_dir/log/slurmd.out"
}

# Processes of the cluster's jobs that outlived the daemons: slurmstepd and the job scripts,
# which carry SLURM_CONF of this cluster in their environment and run in sessions other than the
# caller's (slurmstepd starts a session of its own).
_cluster_leftovers() {
  local pid sid own
  own="$(ps -o sid= -p $$ | tr -d ' ')"
  while read -r pid sid; do
    [ "$sid" = "$own" ] && continue
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "SLURM_CONF=$cluster_dir/slurm.conf" &&
      echo "$pid"
  done < <(ps -eo pid=,sid=)
}

_cluster_no_running_jobs() {
  [ -z "$(squeue -h -t R,CG,S 2>/dev/null)" ]
}

stop_cluster() {
  local pid
  [ -n "$cluster_dir" ] || return 0
  if ((${#cluster_pids[@]} >= 2)); then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
    wait_until 30 _cluster_no_running_jobs || true
  fi
  _cluster_stop_daemons
  for pid in $(_cluster_leftovers); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$cluster_dir"
  cluster_dir=""
  unset SLURM_CONF
}

task_state() {
  squeue -h -j "$1_$2" -t all -o %T 2>/dev/null | head -n 1
}
