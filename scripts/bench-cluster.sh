#!/usr/bin/env bash
# Throughput of a manifest of small videos as 1, 2 and 4 tasks of a Slurm job array on a one-node
# Slurm of this machine, against one process with -j 2, in rounds that run the four in turn
# (process, 1, 2, 4 tasks), each into fresh folders. Prints each run's wall seconds and, per
# task count, the median and range over the rounds of its time over the process's of that round.
# Needs root and `scripts/install-deps.sh --cluster`; run it with a Release build.
#
# usage: bench-cluster.sh CINESTRIP-CLI [ROUNDS] [VIDEOS] [SECONDS-PER-VIDEO] [CONTAINERS]
set -euo pipefail
here_script=$(cd "$(dirname "$0")" && pwd)
source "$here_script/cluster-common.sh"

cli=$(realpath "$1")
rounds=${2:-9}
count=${3:-40}
seconds=${4:-8}
work=$(mktemp -d /tmp/cinestrip-bench-cluster.XXXXXX)
trap 'stop_slurm "$work/slurm"; rm -rf "$work"' EXIT

make_videos "$work/all" "$count" "$seconds"
mkdir -p "$work/videos"
# CONTAINERS, a pattern such as '*.avi *.mkv', narrows the videos.
for pattern in ${5:-*}; do cp "$work"/all/$pattern "$work/videos/" 2>/dev/null || true; done
write_manifest "$work/videos" "$work/run"
start_slurm "$work/slurm" 4
echo "$(ls "$work/videos" | wc -l) videos, $(nproc) cores (shared with other work)"

fresh() {
  rm -rf "$work/run/out" "$work/run/otra" "$work/run/records"
  mkdir -p "$work/run/out" "$work/run/records"
  sync
}

now() { date +%s.%N; }

process_run() {
  fresh
  local begun
  begun=$(now)
  "$cli" --manifiesto "$work/run/manifest.txt" -d "$work/run/out" -f jpg -q -j 2 \
    --lista-json "$work/run/records/all.jsonl"
  echo "$(now) - $begun" | bc
}

slurm_run() {
  local tasks=$1
  fresh
  cat >"$work/array.sh" <<SCRIPT
#!/bin/bash
exec $cli --manifiesto $work/run/manifest.txt --parte slurm -d $work/run/out -f jpg -q -j 2 \
  --lista-json $work/run/records/task-\$SLURM_ARRAY_TASK_ID.jsonl
SCRIPT
  local begun job
  begun=$(now)
  job=$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=$((4 / tasks)) -o /dev/null "$work/array.sh")
  while squeue -h -j "$job" 2>/dev/null | grep -q .; do sleep 0.05; done
  echo "$(now) - $begun" | bc
}

declare -A ratios
for ((round = 0; round < rounds; round++)); do
  p=$(process_run)
  line="round $round: process -j 2 ${p}s"
  for tasks in 1 2 4; do
    s=$(slurm_run "$tasks")
    line+=", $tasks tasks ${s}s"
    ratios[$tasks]+="$(echo "scale=4; $s / $p" | bc) "
  done
  echo "$line"
done
for tasks in 1 2 4; do
  python3 - "$tasks" ${ratios[$tasks]} <<'PY'
import statistics, sys
values = sorted(float(v) for v in sys.argv[2:])
print(f"{sys.argv[1]} tasks / one process -j 2: median {statistics.median(values):.2f}, "
      f"range {values[0]:.2f} to {values[-1]:.2f} over {len(values)} rounds")
PY
done
