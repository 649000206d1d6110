#!/usr/bin/env bash
# Times whole runs of the window (through bench/cinestrip-drive) against the ffmpeg command
# line doing the same extraction on the same file, alternating, and prints ours / ffmpeg for
# wall time and peak memory with their spread.
#   scripts/bench-runs.sh BENCH_BUILD_DIR [RUNS]
set -euo pipefail

build="$1"
runs="${2:-5}"
drive="$build/bench/cinestrip-drive"
work="${BENCH_WORK:-$build/bench-runs}"

need=()
command -v ffmpeg >/dev/null || need+=(ffmpeg)
command -v /usr/bin/time >/dev/null 2>&1 || [ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p "$work"
mpeg4="$work/mpeg4-720p-300.avi"
h264="$work/h264-720p-2500-gop250.avi"
# Inputs are made here, once: a test pattern with motion, so the codecs do real work.
[ -f "$mpeg4" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 300 \
  -c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 4 "$mpeg4"
[ -f "$h264" ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 2500 \
  -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 -pix_fmt yuv420p "$h264"

# Runs a command in a fresh output folder; prints "seconds peak_kib".
measure() {
  local out="$1"; shift
  rm -rf "$out"; mkdir -p "$out"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

# One case: name, expected file count, our driver's arguments, ffmpeg's output arguments.
bench_case() {
  local name="$1" files="$2" input="$3"; shift 3
  local ours_args=() ff_args=()
  while [ "$1" != "--" ]; do ours_args+=("$1"); shift; done
  shift
  ff_args=("$@")
  local ratios="$work/$name.ratios"
  : > "$ratios"
  # One unmeasured run of each first: on a VM the first large writer after a pause pays for
  # memory the host took back, whichever program it is.
  measure "$work/out-ours" "$drive" "$input" "$work/out-ours" "${ours_args[@]}" > /dev/null
  measure "$work/out-ff" ffmpeg -v error -nostdin -i "$input" "${ff_args[@]}" > /dev/null
  for i in $(seq "$runs"); do
    read -r ours_s ours_kb < <(measure "$work/out-ours" "$drive" "$input" "$work/out-ours" "${ours_args[@]}")
    local got; got=$(find "$work/out-ours" -type f | wc -l)
    [ "$got" -eq "$files" ] || { echo "$name: cinestrip wrote $got files, expected $files" >&2; exit 1; }
    read -r ff_s ff_kb < <(measure "$work/out-ff" ffmpeg -v error -nostdin -i "$input" "${ff_args[@]}")
    got=$(find "$work/out-ff" -type f | wc -l)
    [ "$got" -eq "$files" ] || { echo "$name: ffmpeg wrote $got files, expected $files" >&2; exit 1; }
    echo "$ours_s $ff_s $ours_kb $ff_kb" >> "$ratios"
  done
  # Median and spread of each ratio; mawk has no sort of its own.
  local time_ratios mem_ratios
  time_ratios=$(awk '{ printf "%.3f\n", $1 / $2 }' "$ratios" | sort -n | tr '\n' ' ')
  mem_ratios=$(awk '{ printf "%.3f\n", $3 / $4 }' "$ratios" | sort -n | tr '\n' ' ')
  awk -v name="$name" -v t="$time_ratios" -v m="$mem_ratios" '
    { os += $1; fs += $2; ok += $3; fk += $4 }
    END {
      n = split(t, ts, " "); split(m, ms, " "); mid = int((n + 1) / 2)
      printf "%-30s time %.2f (%.2f-%.2f)  memory %.2f (%.2f-%.2f)  [ours %.2fs %dMiB, ffmpeg %.2fs %dMiB]\n",
        name, ts[mid], ts[1], ts[n], ms[mid], ms[1], ms[n], os / n, ok / n / 1024, fs / n, fk / n / 1024
    }' "$ratios"
}

echo "ours / ffmpeg, median (min-max) of $runs alternating runs"
bench_case "(a) 720p MPEG-4 -> BMP" 300 "$mpeg4" -- -fps_mode passthrough -pix_fmt bgr24 "$work/out-ff/%d.bmp"
bench_case "(b) 720p MPEG-4 -> JPG q9" 300 "$mpeg4" --jpg 9 -- -fps_mode passthrough -pix_fmt yuvj420p -q:v 2 "$work/out-ff/%03d.jpg"
bench_case "(c) H.264 every 250th -> BMP" 10 "$h264" --every 250 -- -vf 'select=not(mod(n\,250))' -fps_mode passthrough -pix_fmt bgr24 "$work/out-ff/%d.bmp"
