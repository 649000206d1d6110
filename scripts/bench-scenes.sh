#!/usr/bin/env bash
# Times scene stills: `cinestrip-cli --escenas` against FFmpeg's own scene selection
# (`ffmpeg -vf "select='gt(scene,0.4)'" -fps_mode passthrough`) writing the stills it selects as
# JPEG, on a 1280x720 H.264 file with a key frame every 250 frames and a cut every 4 s; and a 4x5
# sheet of the scenes. Alternating pairs (ours, then ffmpeg) after one unmeasured pair, each run
# into a fresh folder, timed by GNU time; prints the median ratio ours / ffmpeg with its spread
# (min-max) for wall time and peak memory, each program's median wall and CPU seconds, peak
# memory and the stills each wrote.
#
#   scripts/bench-scenes.sh BENCH_BUILD_DIR [PAIRS]
#
# PAIRS defaults to 9. The environment may set BENCH_SCENE_SECONDS (the file's length, default
# 600), BENCH_CLI (the command line's path), BENCH_TMPFS (default /dev/shm) and BENCH_WORK (where
# the input is kept, default BENCH_BUILD_DIR/bench-scenes).
set -euo pipefail

build="${1:?usage: bench-scenes.sh BENCH_BUILD_DIR [PAIRS]}"
pairs="${2:-9}"
seconds="${BENCH_SCENE_SECONDS:-600}"
cli="${BENCH_CLI:-$build/cli/cinestrip-cli}"
tmpfs="${BENCH_TMPFS:-/dev/shm}"
work="${BENCH_WORK:-$build/bench-scenes}"
[ -x "$cli" ] || { echo "bench-scenes: no command line at $cli" >&2; exit 1; }
mkdir -p "$work"

# ---- The input: ten shots of 4 s from different sources, looped to the length, encoded once ----
input="$work/scenes-${seconds}s.mp4"
if [ ! -s "$input" ]; then
  s="s=1280x720:r=25"
  font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  ffmpeg -nostdin -v error -y -filter_complex "
    testsrc2=$s:d=4[a]; mandelbrot=$s,trim=duration=4[b]; smptebars=$s:d=4,noise=alls=20:allf=t+u[c];
    life=$s:mold=10:ratio=0.5:death_color=#C83232:life_color=#00ff00,trim=duration=4[d];
    testsrc=$s:d=4,hue=H=2*PI*t/4[e]; cellauto=$s:rule=110,trim=duration=4[f];
    color=$s:c=0x224466:d=4,drawtext=fontfile=$font:text='%{n}':fontsize=120:fontcolor=white:x=100+n*4:y=300[g];
    rgbtestsrc=$s:d=4,hue=h=40*t[h]; testsrc2=$s:d=4,hue=h=180,vflip[i]; yuvtestsrc=$s:d=4,hflip[j];
    [a][b][c][d][e][f][g][h][i][j]concat=n=10:v=1:a=0,format=yuv420p[v]" \
    -map '[v]' -c:v ffv1 "$work/pattern.mkv"
  ffmpeg -nostdin -v error -y -stream_loop -1 -i "$work/pattern.mkv" -t "$seconds" -c:v libx264 -preset veryfast \
    -bf 2 -g 250 -keyint_min 250 -x264-params scenecut=0 -pix_fmt yuv420p "$input"
  rm -f "$work/pattern.mkv"
fi

# ---- Measuring ------------------------------------------------------------------------------------
scratch="$tmpfs/cinestrip-bench-scenes-$$"
mkdir -p "$scratch" 2>/dev/null || scratch="$work/out-$$"
trap 'rm -rf "$scratch"' EXIT

# Runs a command into a fresh DEST; prints "seconds peak_kib cpu_seconds".
measure() {
  local dest="$1"; shift
  rm -rf "$dest"; mkdir -p "$dest"; sync
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.txt"
}
ratio_summary() {
  awk -v a="$2" -v b="$3" '{ printf "%.4f\n", $a / $b }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                              printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
column_median() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_case NAME -- OURS... -- FFMPEG...   (both write into $scratch/out)
bench_case() {
  local name="$1"; shift 2
  local ours_run=() ff_run=()
  while [ "$1" != "--" ]; do ours_run+=("$1"); shift; done
  shift
  ff_run=("$@")
  local file="$work/pairs.txt" dest="$scratch/out" i ours_files ff_files
  : > "$file"
  measure "$dest" "${ours_run[@]}" >/dev/null
  measure "$dest" "${ff_run[@]}" >/dev/null
  for i in $(seq "$pairs"); do
    read -r os ok oc < <(measure "$dest" "${ours_run[@]}")
    ours_files=$(find "$dest" -type f | wc -l)
    read -r fs fk fc < <(measure "$dest" "${ff_run[@]}")
    ff_files=$(find "$dest" -type f | wc -l)
    echo "$os $fs $ok $fk $oc $fc" >> "$file"
  done
  printf "%-28s time %s  memory %s  [ours %ss %scpu %dMiB %d files, ffmpeg %ss %scpu %dMiB %d files]\n" "$name" \
    "$(ratio_summary "$file" 1 2)" "$(ratio_summary "$file" 3 4)" \
    "$(column_median "$file" 1)" "$(column_median "$file" 5)" $(( $(column_median "$file" 3) / 1024 )) "$ours_files" \
    "$(column_median "$file" 2)" "$(column_median "$file" 6)" $(( $(column_median "$file" 4) / 1024 )) "$ff_files"
}

echo "scene stills of ${seconds} s of 1280x720 H.264 (groups of 250), $pairs pairs, on $(nproc) cores:"
bench_case "scene stills, JPEG" -- "$cli" -q --escenas -f jpg -d "$scratch/out" "$input" -- \
  ffmpeg -nostdin -v error -i "$input" -vf "select='gt(scene,0.4)'" -fps_mode passthrough -q:v 2 \
  "$scratch/out/%d.jpg"
bench_case "sheet of scenes 4x5" -- "$cli" -q --escenas --hoja 4x5 -d "$scratch/out" "$input" -- \
  ffmpeg -nostdin -v error -i "$input" -vf "select='gt(scene,0.4)',scale=376:-2,tile=4x5" -fps_mode passthrough \
  -frames:v 1 -q:v 2 "$scratch/out/hoja.jpg"
