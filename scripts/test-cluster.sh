#!/usr/bin/env bash
# The command under real schedulers, started here and stopped at the end: a manifest of 40 small
# videos of every container done by a Slurm job array of 4 tasks on a one-node Slurm of this
# machine, one task killed (SIGKILL) mid-run and the array submitted again; then the same under
# GNU parallel (--sshlogin :), one task killed and the same line run again. After each, every
# frame has its image once, whole, and the records agree with the folders
# (check-cluster-output.py). Needs root and `scripts/install-deps.sh --cluster`.
#
# usage: test-cluster.sh CINESTRIP-CLI [SECONDS-PER-VIDEO]
set -euo pipefail
here_script=$(cd "$(dirname "$0")" && pwd)
source "$here_script/cluster-common.sh"

cli=$(realpath "$1")
seconds=${2:-8}
work=$(mktemp -d /tmp/cinestrip-cluster.XXXXXX)
cleanup() {
  stop_slurm "$work/slurm"
  if [ "${KEEP:-0}" = 1 ]; then echo "left in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The command one task of a share runs: its share of RUN's manifest, its own record (SHARE and
# RECORD are left for the scheduler or the shell that runs the line to fill in).
task_command() {
  local run=$1 share=$2 record=$3
  printf '%q ' "$cli" --manifiesto "$run/manifest.txt" -d "$run/out" -f jpg -q --continuar
  printf -- '--parte %s --lista-json %q/records/%s.jsonl' "$share" "$run" "$record"
}

# Waits until RUN's record of task K holds at least 40 stills, then kills the task with `kill`.
kill_when_under_way() {
  local run=$1 k=$2
  shift 2
  local record="$run/records/task-$k.jsonl" tries
  for ((tries = 0; tries < 3000; tries++)); do
    if [ -f "$record" ] && [ "$(grep -c '"kind":"still"' "$record" || true)" -ge 40 ]; then
      "$@"
      return 0
    fi
    sleep 0.02
  done
  echo "task $k never got under way" >&2
  return 1
}

echo "making 40 videos of ${seconds}s (AVI, MP4, MKV, WebM, MPEG-TS)"
make_videos "$work/videos" 40 "$seconds"

echo "== Slurm: a job array of 4 tasks"
start_slurm "$work/slurm" 4
run="$work/slurm-run"
write_manifest "$work/videos" "$run"
mkdir -p "$run/out" "$run/records" "$run/logs"
cat >"$run/array.sh" <<SCRIPT
#!/bin/bash
#SBATCH --array=0-3
#SBATCH --cpus-per-task=1
#SBATCH --output=$run/logs/%A_%a.txt
exec $(task_command "$run" slurm 'task-$SLURM_ARRAY_TASK_ID')
SCRIPT
job=$(sbatch --parsable "$run/array.sh")
kill_when_under_way "$run" 1 scancel --batch --signal=KILL "${job}_1"
wait_job "$job"
python3 "$here_script/check-cluster-output.py" "$run" --killed-task 1
echo "task 1 killed mid-run; the array again"
job=$(sbatch --parsable "$run/array.sh")
wait_job "$job"
cat "$run"/logs/"${job}"_*.txt
python3 "$here_script/check-cluster-output.py" "$run"

echo "== GNU parallel: 4 tasks on this machine (--sshlogin :)"
run="$work/parallel-run"
write_manifest "$work/videos" "$run"
mkdir -p "$run/out" "$run/records" "$run/pids"
line="echo \$\$ > $run/pids/{}; exec $(task_command "$run" '{}/4' 'task-{}')"
parallel --sshlogin : -j 4 "$line" ::: 0 1 2 3 &
parallel_pid=$!
kill_when_under_way "$run" 2 sh -c "kill -KILL \$(cat $run/pids/2)"
status=0
wait "$parallel_pid" || status=$?
[ "$status" -eq 1 ] || { echo "parallel said $status, not one task failed" >&2; exit 1; }
python3 "$here_script/check-cluster-output.py" "$run" --killed-task 2
echo "task 2 killed mid-run; the same line again"
parallel --sshlogin : -j 4 "$line" ::: 0 1 2 3
python3 "$here_script/check-cluster-output.py" "$run"
echo "test-cluster: passed"
