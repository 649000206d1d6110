#!/usr/bin/env bash
# Times cinestrip-cli's shaped stills against the ffmpeg command line doing the same work on the
# same file, in alternating pairs (ours, then ffmpeg) after one unmeasured warm-up pair, each run
# into a fresh folder. Prints, per case, the median of the pairs' ratios ours / ffmpeg with their
# spread (min-max), for wall time and for peak memory, and both programs' median figures.
#
#   scripts/bench-shape.sh CINESTRIP_CLI [PAIRS]
#
# Cases: size, every 10th frame of a 720p H.264 file to JPEG 320 wide against
# `select=not(mod(n\,10)),scale=320:-2`; hdr, every frame of an HDR10 4K HEVC file tone-mapped to
# JPEG against the zscale+tonemap chain; webp, every 25th frame of the 720p file to WebP against
# `-c:v libwebp`. PAIRS defaults to 9. The environment may set:
#   BENCH_SHAPE_CASES    the cases to run (default "size hdr webp")
#   BENCH_SHAPE_SECONDS  the 720p file's length (default 600: ten minutes)
#   BENCH_HDR_SECONDS    the 4K HDR file's length (default 20)
#   BENCH_TMPFS          the memory file system for the output (default /dev/shm)
#   BENCH_WORK           where the inputs are made and kept (default build/bench-shape)
set -euo pipefail

cli="$1"
pairs="${2:-9}"
cases="${BENCH_SHAPE_CASES:-size hdr webp}"
seconds="${BENCH_SHAPE_SECONDS:-600}"
hdrSeconds="${BENCH_HDR_SECONDS:-20}"
tmpfs="${BENCH_TMPFS:-/dev/shm}"
work="${BENCH_WORK:-build/bench-shape}"

for program in ffmpeg /usr/bin/time "$cli"; do
  command -v "$program" >/dev/null || { echo "bench-shape: $program is missing" >&2; exit 1; }
done

mkdir -p "$work"
hd="$work/h264-720p-${seconds}s.mp4"
uhd="$work/hevc-hdr10-4k-${hdrSeconds}s.mkv"
make_input() {
  local file="$1"; shift
  [ -f "$file" ] && return 0
  echo "making $(basename "$file")"
  ffmpeg -v error -nostdin -y "$@" "$file.part.${file##*.}" && mv "$file.part.${file##*.}" "$file"
}
case " $cases " in *" size "* | *" webp "*)
  make_input "$hd" -f lavfi -i "testsrc2=size=1280x720:rate=25" -t "$seconds" \
    -c:v libx264 -preset veryfast -g 250 -bf 2 -pix_fmt yuv420p ;;
esac
case " $cases " in *" hdr "*)
  make_input "$uhd" -f lavfi -i "testsrc2=size=3840x2160:rate=25" -t "$hdrSeconds" \
    -vf "zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=smpte2084:m=bt2020nc:p=bt2020:r=tv:npl=100,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast \
    -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1" \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc ;;
esac

# One timed run into a fresh folder: prints "wall_seconds peak_kib".
timed() {
  local out="$tmpfs/bench-shape-out"
  rm -rf "$out" && mkdir -p "$out"
  local report="$tmpfs/bench-shape-time"
  (cd "$out" && /usr/bin/time -f "%e %M" -o "$report" "$@" >/dev/null 2>&1) || true
  rm -rf "$out"
  cat "$report"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

# run_case LABEL -- OURS... -- FFMPEG...
run_case() {
  local label="$1"; shift; shift
  local ours=() theirs=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  timed "${ours[@]}" >/dev/null
  timed "${theirs[@]}" >/dev/null
  local rows=""
  for ((i = 0; i < pairs; ++i)); do
    read -r ow om < <(timed "${ours[@]}")
    read -r tw tm < <(timed "${theirs[@]}")
    rows+="$ow $om $tw $tm"$'\n'
  done
  local wallRatios memRatios
  wallRatios=$(awk 'NF { printf "%.3f\n", $1 / $3 }' <<<"$rows")
  memRatios=$(awk 'NF { printf "%.3f\n", $2 / $4 }' <<<"$rows")
  printf '%-5s wall ours/ffmpeg %s (%s), peak memory %s (%s); medians: ours %ss %sKiB, ffmpeg %ss %sKiB (%d pairs)\n' \
    "$label" "$(median <<<"$wallRatios")" "$(spread <<<"$wallRatios")" "$(median <<<"$memRatios")" \
    "$(spread <<<"$memRatios")" "$(awk 'NF { print $1 }' <<<"$rows" | median)" \
    "$(awk 'NF { print $2 }' <<<"$rows" | median)" "$(awk 'NF { print $3 }' <<<"$rows" | median)" \
    "$(awk 'NF { print $4 }' <<<"$rows" | median)" "$pairs"
}

abs() { readlink -f "$1"; }
hd=$(abs "$hd")
cli=$(command -v "$cli" || true)
cli=$(abs "$cli")
for c in $cases; do
  case "$c" in
    size)
      run_case size -- "$cli" -q -s 10 -f jpg --ancho 320 -d . "$hd" -- \
        ffmpeg -v error -nostdin -i "$hd" -vf 'select=not(mod(n\,10)),scale=320:-2' -fps_mode passthrough \
        -q:v 3 %06d.jpg ;;
    hdr)
      uhd=$(abs "$uhd")
      run_case hdr -- "$cli" -q -f jpg -d . "$uhd" -- \
        ffmpeg -v error -nostdin -i "$uhd" -vf \
        'zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p' \
        -fps_mode passthrough -q:v 3 %06d.jpg ;;
    webp)
      run_case webp -- "$cli" -q -s 25 -f webp -d . "$hd" -- \
        ffmpeg -v error -nostdin -i "$hd" -vf 'select=not(mod(n\,25))' -fps_mode passthrough -c:v libwebp \
        -quality 90 %06d.webp ;;
    *) echo "bench-shape: unknown case $c" >&2; exit 2 ;;
  esac
done
