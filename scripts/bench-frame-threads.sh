#!/usr/bin/env bash
# What going without FFmpeg's frame threads costs. Under a limit on address space the decoders
# use slice threads alone (a frame thread whose allocation fails can leave its decoder waiting for
# ever); this times the same runs with frame threads (no limit) and without (a limit far above
# what the run uses), in alternating pairs after one unmeasured pair, and prints per case the
# median ratio without / with, its spread, and both medians.
#
#   scripts/bench-frame-threads.sh CINESTRIP_CLI [PAIRS]
#
# PAIRS defaults to 5. BENCH_WORK is where the inputs are made and kept (default
# /tmp/cinestrip-bench-threads); BENCH_TMPFS the memory file system for the images (/dev/shm).
set -euo pipefail

cli="$1"
pairs="${2:-5}"
work="${BENCH_WORK:-/tmp/cinestrip-bench-threads}"
tmpfs="${BENCH_TMPFS:-/dev/shm}"
# A limit no run comes near (in KiB, as ulimit -v takes it): 64 GiB.
far_limit=$((64 * 1024 * 1024))

command -v ffmpeg >/dev/null || { echo "bench-frame-threads: ffmpeg is missing" >&2; exit 1; }
mkdir -p "$work"
make_input() {
  local path="$1"; shift
  [ -s "$path" ] || ffmpeg -v error -y "$@" "$path"
}
make_input "$work/mpeg4-4k.avi" -f lavfi -i testsrc2=size=3840x2160:rate=25 -t 4 -c:v mpeg4 -q:v 4 -bf 2 -g 50
make_input "$work/h264-1080p.mp4" -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 12 -pix_fmt yuv420p \
  -c:v libx264 -preset veryfast -bf 3 -g 50
make_input "$work/mpeg4-720p.avi" -f lavfi -i testsrc2=size=1280x720:rate=25 -t 12 -c:v mpeg4 -q:v 4 -bf 2 -g 250

# Seconds one run takes: run_once LIMITED FILE [OPTIONS...]
run_once() {
  local limited="$1" file="$2"; shift 2
  local dest
  dest="$(mktemp -d "$tmpfs/cinestrip-bench-threads.XXXXXX")"
  local start end
  start=$(date +%s.%N)
  if [ "$limited" = yes ]; then
    (ulimit -v "$far_limit"; "$cli" -q -d "$dest" "$@" "$file")
  else
    "$cli" -q -d "$dest" "$@" "$file"
  fi
  end=$(date +%s.%N)
  rm -rf "$dest"
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench_case() {
  local label="$1" file="$2"; shift 2
  run_once no "$file" "$@" >/dev/null
  run_once yes "$file" "$@" >/dev/null
  local with=() without=() ratios=()
  for ((i = 0; i < pairs; i++)); do
    local a b
    a=$(run_once no "$file" "$@")
    b=$(run_once yes "$file" "$@")
    with+=("$a")
    without+=("$b")
    ratios+=("$(echo "$b / $a" | bc -l)")
  done
  printf '%-28s without/with %.3f (%.3f-%.3f)   with %.2fs   without %.2fs\n' "$label" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)" \
    "$(printf '%s\n' "${with[@]}" | median)" "$(printf '%s\n' "${without[@]}" | median)"
}

bench_case "4K MPEG-4, every frame" "$work/mpeg4-4k.avi" -s 1
bench_case "4K MPEG-4, every 25th" "$work/mpeg4-4k.avi" -s 25
bench_case "1080p H.264, every frame" "$work/h264-1080p.mp4" -s 1
bench_case "1080p H.264, a key frame each" "$work/h264-1080p.mp4" --solo-claves
bench_case "720p MPEG-4 long group, 1/10" "$work/mpeg4-720p.avi" -s 10
