#!/usr/bin/env bash
# Times whole runs of Cinestrip against the ffmpeg command line doing the same extraction on the
# same file: alternating pairs (ours, then ffmpeg) after one unmeasured warm-up pair, each run into
# a fresh folder. Prints, per case, the median of the pairs' ratios ours / ffmpeg with their
# spread (min-max), for wall time and for peak memory, and both programs' median figures.
#
#   scripts/bench-runs.sh BENCH_BUILD_DIR [PAIRS]
#
# PAIRS defaults to 9. The environment may set:
#   BENCH_CASES  the cases to run, by label (default "a a-disk b p c d e m l l-disk r x"): a BMP,
#                a-disk the same on the build folder's file system, b JPEG, p PNG (needs the command
#                line), c sparse H.264, d one a second of 1080p H.264, e the same over that file's
#                last minute only (needs the command line), m eight files two at a time (needs the
#                command line), l every frame of a two-minute 720p file to JPEG, l-disk the same on
#                the build folder's file system, r the same again into the folder of the previous
#                run's names, x the same onto an exFAT image mounted through FUSE (root, /dev/fuse
#                and exfat-fuse), k every frame of a 4K MPEG-4 clip to BMP, k-full the same onto a
#                tmpfs that fills (root), k8 and k8-full the same at 8K, s a 4x5 contact sheet of an
#                hour-long 720p H.264 file against FFmpeg's select+scale+tile chain, s-seek the same
#                against a loop of 20 `ffmpeg -ss` and a tile of their stills (both need the command
#                line; not in the default set: the hour-long input takes minutes to make and
#                FFmpeg's chain decodes all of it), g-bmp, g-jpg and g-png every frame of a
#                12-second 720p MPEG-4 clip with a group of 250 (two key frames), o-bmp, o-jpg and
#                o-png every frame of a minute of 720p H.264 with one key frame, h-bmp, h-jpg and
#                h-png the same minute with a key frame every 12 (PNG needs the command line)
#   BENCH_SHEET_PAIRS  pairs for the sheet cases (default 3)
#   BENCH_TOOL   drive (the window through cinestrip-drive), cli (cinestrip-cli) or auto (default:
#                the command line when it has been built, the window otherwise)
#   BENCH_CLI    the command line's path, when not in the build folder
#   BENCH_TMPFS  the memory file system for the output (default /dev/shm)
#   BENCH_WORK   where the inputs are made and kept (default BENCH_BUILD_DIR/bench-runs)
set -euo pipefail

build="$1"
pairs="${2:-9}"
cases="${BENCH_CASES:-a a-disk b p c d e m l l-disk r x k k-full k8 k8-full g-bmp g-jpg g-png o-bmp o-jpg o-png h-bmp h-jpg h-png}"
work="${BENCH_WORK:-$build/bench-runs}"
tmpfs="${BENCH_TMPFS:-/dev/shm}"
drive="$build/bench/cinestrip-drive"

for program in ffmpeg /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "bench-runs: $program is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

# ---- Which of our programs runs -------------------------------------------------------------
cli="${BENCH_CLI:-}"
if [ -z "$cli" ]; then
  for candidate in "$build/cli/cinestrip-cli" "$build/bench/cinestrip-cli"; do
    [ -x "$candidate" ] && { cli="$candidate"; break; }
  done
fi
tool="${BENCH_TOOL:-auto}"
if [ "$tool" = auto ]; then
  tool=drive
  [ -n "$cli" ] && tool=cli
fi
case "$tool" in
  drive) [ -x "$drive" ] || { echo "bench-runs: $drive is not built" >&2; exit 1; } ;;
  cli) [ -n "$cli" ] && [ -x "$cli" ] || { echo "bench-runs: cinestrip-cli is not built" >&2; exit 1; } ;;
  *) echo "bench-runs: BENCH_TOOL is drive, cli or auto" >&2; exit 2 ;;
esac

# Our command for one file: ours_command DEST INTERVAL FORMAT QUALITY AVI; sets `ours`. The window
# has no PNG; with the driver a PNG case is skipped.
ours_command() {
  local dest="$1" every="$2" format="$3" quality="$4" avi="$5"
  if [ "$tool" = cli ]; then
    ours=("$cli" -q -s "$every" -f "$format" -d "$dest")
    [ "$format" = jpg ] && ours+=(-c "$quality")
    ours+=("$avi")
  else
    ours=("$drive" "$avi" "$dest" --every "$every")
    [ "$format" = jpg ] && ours+=(--jpg "$quality")
  fi
  return 0
}

# ---- Inputs, made once with ffmpeg: test patterns with motion, so the codecs do real work ------
mkdir -p "$work"
mpeg4="$work/mpeg4-720p-300.avi"
h264="$work/h264-720p-1500-gop250.avi"
h264hd="$work/h264-1080p-3600-gop300.avi"
make_input() {
  local file="$1"; shift
  [ -f "$file" ] && return 0
  echo "making $(basename "$file")"
  ffmpeg -v error -nostdin -y -f lavfi "$@" "$file.part.avi" && mv "$file.part.avi" "$file"
}
make_input "$mpeg4" -i testsrc2=size=1280x720:rate=25 -frames:v 300 -c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 4
make_input "$h264" -i testsrc2=size=1280x720:rate=25 -frames:v 1500 \
  -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 -pix_fmt yuv420p
case " $cases " in *" d "* | *" e "*)
  make_input "$h264hd" -i testsrc2=size=1920x1080:rate=30 -frames:v 3600 \
    -c:v libx264 -preset veryfast -g 300 -keyint_min 300 -sc_threshold 0 -bf 2 -pix_fmt yuv420p ;;
esac
long="$work/mpeg4-720p-3000.avi"
case " $cases " in *" l "*|*" l-disk "*|*" r "*|*" x "*)
  make_input "$long" -i testsrc2=size=1280x720:rate=25 -frames:v 3000 -c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 4 ;;
esac
hour="$work/h264-720p-1h-gop250.avi"
case " $cases " in *" s "*|*" s-seek "*)
  make_input "$hour" -i testsrc2=size=1280x720:rate=25 -frames:v 90000 \
    -c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 -pix_fmt yuv420p ;;
esac
uhd="$work/mpeg4-4k-40.avi"
case " $cases " in *" k "*|*" k-full "*)
  make_input "$uhd" -i testsrc2=size=3840x2160:rate=25 -frames:v 40 -c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 4 ;;
esac
uhd8="$work/mpeg4-8k-16.avi"
case " $cases " in *" k8 "*|*" k8-full "*)
  make_input "$uhd8" -i testsrc2=size=7680x4320:rate=25 -frames:v 16 -c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 4 ;;
esac
# Few key frames: a long group in a short clip, one key frame in a minute, and the same minute
# with short groups to hold them against.
longgroup="$work/mpeg4-720p-300-gop250.avi"
onekey="$work/h264-720p-1500-onekey.avi"
gop12="$work/h264-720p-1500-gop12.avi"
case " $cases " in *" g-"*)
  make_input "$longgroup" -i testsrc2=size=1280x720:rate=25 -frames:v 300 -c:v mpeg4 -vtag XVID -g 250 \
    -sc_threshold 1000000000 -bf 2 -q:v 4 ;;
esac
case " $cases " in *" o-"*)
  make_input "$onekey" -i testsrc2=size=1280x720:rate=25 -frames:v 1500 \
    -c:v libx264 -preset veryfast -x264-params keyint=infinite:scenecut=0 -bf 2 -pix_fmt yuv420p ;;
esac
case " $cases " in *" h-"*)
  make_input "$gop12" -i testsrc2=size=1280x720:rate=25 -frames:v 1500 \
    -c:v libx264 -preset veryfast -g 12 -keyint_min 12 -sc_threshold 0 -bf 2 -pix_fmt yuv420p ;;
esac
multi=("$work"/multi/clip{1..8}.avi)
case " $cases " in *" m "*)
  mkdir -p "$work/multi"
  for f in "${multi[@]}"; do [ -f "$f" ] || cp "$mpeg4" "$f"; done ;;
esac

# ---- Measuring -------------------------------------------------------------------------------
scratch_tmpfs="$tmpfs/cinestrip-bench-$$"
scratch_disk="$work/out-$$"
if ! mkdir -p "$scratch_tmpfs" 2>/dev/null; then
  echo "bench-runs: $tmpfs is not writable; the memory cases write to $work" >&2
  scratch_tmpfs="$work/out-tmpfs-$$"
  mkdir -p "$scratch_tmpfs"
fi
mkdir -p "$scratch_disk"
exfat_mount=""
exfat_loop=""
cleanup() {
  rm -rf "$scratch_tmpfs" "$scratch_disk"
  if [ -n "$exfat_mount" ]; then
    fusermount -u "$exfat_mount" 2>/dev/null || umount "$exfat_mount" 2>/dev/null || true
    rmdir "$exfat_mount" 2>/dev/null || true
  fi
  [ -n "$exfat_loop" ] && losetup -d "$exfat_loop" 2>/dev/null
  rm -f "$work/exfat.img"
  return 0
}
trap cleanup EXIT

# Runs a command with a fresh, empty DEST after the disk has settled; prints "seconds peak_kib
# cpu_seconds".
# /usr/bin/time's peak is that of the largest single process the command waited for.
# With BENCH_KEEP_DEST=1 the folder keeps what the previous run left (a re-run over its names).
measure() {
  local dest="$1"; shift
  if [ "${BENCH_KEEP_DEST:-0}" != 1 ]; then rm -rf "$dest"; fi
  mkdir -p "$dest"
  sync
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.txt"
}

expect_files() {
  local who="$1" dest="$2" files="$3" got
  got=$(find "$dest" -type f | wc -l)
  [ "$got" -eq "$files" ] || { echo "$who wrote $got files into $dest, expected $files" >&2; exit 1; }
}

# Median and min-max of the ratios column_a / column_b of a file of pairs.
ratio_summary() {
  local file="$1" a="$2" b="$3"
  awk -v a="$a" -v b="$b" '{ printf "%.4f\n", $a / $b }' "$file" | sort -g |
    awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                              printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
column_median() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Bytes of every file under a folder.
# Whole bytes: awk prints sums past 2^31 in exponent form otherwise, which the shell cannot read.
folder_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# One case: bench_case NAME FILES DEST -- OURS... -- FFMPEG...  (both commands write into DEST)
bench_case() {
  local name="$1" files="$2" dest="$3"; shift 3
  bench_pairs "$name" "$files" "$dest" "$dest" 0 "$@"
}

# The pairs of a case: each program writes into its own folder (the same one for a fresh folder
# each run), kept between runs when KEEP is 1.
# bench_pairs NAME FILES OURS_DEST FF_DEST KEEP -- OURS... -- FFMPEG...
bench_pairs() {
  local name="$1" files="$2" ours_dest="$3" ff_dest="$4" keep="$5"; shift 5
  shift  # --
  local ours_run=() ff_run=()
  while [ "$1" != "--" ]; do ours_run+=("$1"); shift; done
  shift
  ff_run=("$@")
  local pairs_file="$work/pairs.txt"
  : > "$pairs_file"
  rm -rf "$ours_dest" "$ff_dest"
  # One unmeasured pair first: caches, and on a VM the first large writer after a pause pays
  # for memory the host took back, whichever program it is. A re-run's folders fill here.
  measure "$ours_dest" "${ours_run[@]}" >/dev/null
  measure "$ff_dest" "${ff_run[@]}" >/dev/null
  local i ours_s ours_kb ours_cpu ff_s ff_kb ff_cpu ours_bytes ff_bytes
  for i in $(seq "$pairs"); do
    read -r ours_s ours_kb ours_cpu < <(BENCH_KEEP_DEST="$keep" measure "$ours_dest" "${ours_run[@]}")
    expect_files "$name: cinestrip" "$ours_dest" "$files"
    ours_bytes=$(folder_bytes "$ours_dest")
    read -r ff_s ff_kb ff_cpu < <(BENCH_KEEP_DEST="$keep" measure "$ff_dest" "${ff_run[@]}")
    expect_files "$name: ffmpeg" "$ff_dest" "$files"
    ff_bytes=$(folder_bytes "$ff_dest")
    echo "$ours_s $ff_s $ours_kb $ff_kb $ours_cpu $ff_cpu" >> "$pairs_file"
  done
  rm -rf "$ours_dest" "$ff_dest"
  local other="${other_name:-ffmpeg}"
  printf "%-38s time %s  memory %s  [ours %ss %scpu %dMiB, $other %ss %scpu %dMiB]  files: ours %dMiB, $other %dMiB\n" "$name" \
    "$(ratio_summary "$pairs_file" 1 2)" "$(ratio_summary "$pairs_file" 3 4)" \
    "$(column_median "$pairs_file" 1)" "$(column_median "$pairs_file" 5)" $(( $(column_median "$pairs_file" 3) / 1024 )) \
    "$(column_median "$pairs_file" 2)" "$(column_median "$pairs_file" 6)" $(( $(column_median "$pairs_file" 4) / 1024 )) \
    $(( ours_bytes / 1048576 )) $(( ff_bytes / 1048576 ))
}

# A re-run: each program runs again into the folder its own previous run filled.
# bench_rerun NAME FILES OURS_DEST FF_DEST -- OURS... -- FFMPEG...
bench_rerun() {
  local name="$1" files="$2" ours_dest="$3" ff_dest="$4"; shift 4
  bench_pairs "$name" "$files" "$ours_dest" "$ff_dest" 1 "$@"
}


# An exFAT image mounted through FUSE, as a USB stick is; sets exfat_mount to its folder, or leaves
# it empty where the machine does not allow it.
mount_exfat() {
  command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null && [ -e /dev/fuse ] || return 0
  [ "$(id -u)" -eq 0 ] || return 0
  local image="$work/exfat.img" folder="$work/exfat-mnt" device
  rm -f "$image"; truncate -s 3G "$image"
  mkfs.exfat "$image" >/dev/null 2>&1 || return 0
  mkdir -p "$folder"
  # As root exfat-fuse wants a block device: the image through a loop device where there is one.
  device="$image"
  if command -v losetup >/dev/null && exfat_loop=$(losetup -f --show "$image" 2>/dev/null); then
    device="$exfat_loop"
  fi
  mount.exfat-fuse "$device" "$folder" >/dev/null 2>&1 || return 0
  exfat_mount="$folder"
}

# ffmpeg's side of a case: decode INPUT, keep what the filter options select, write as named.
ff() {
  local input="$1"; shift
  ff_cmd=(ffmpeg -v error -nostdin -i "$input" -fps_mode passthrough "$@")
}
bmp_out=(-pix_fmt bgr24)
jpg_out=(-pix_fmt yuvj420p -q:v 2)

wants() { case " $cases " in *" $1 "*) return 0 ;; esac; return 1; }

echo "ours ($tool) / ffmpeg: median (min-max) of $pairs alternating pairs; memory is peak RSS;"
echo "in brackets each program's median wall seconds, CPU seconds (user + system) and peak memory"
if wants a; then
  d="$scratch_tmpfs/a"; ours_command "$d" 1 bmp 0 "$mpeg4"; ff "$mpeg4" "${bmp_out[@]}" "$d/%d.bmp"
  bench_case "(a) 720p MPEG-4 -> BMP, tmpfs" 300 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants a-disk; then
  d="$scratch_disk/a"; ours_command "$d" 1 bmp 0 "$mpeg4"; ff "$mpeg4" "${bmp_out[@]}" "$d/%d.bmp"
  bench_case "(a') 720p MPEG-4 -> BMP, disk" 300 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants b; then
  d="$scratch_tmpfs/b"; ours_command "$d" 1 jpg 9 "$mpeg4"; ff "$mpeg4" "${jpg_out[@]}" "$d/%03d.jpg"
  bench_case "(b) 720p MPEG-4 -> JPG q9, tmpfs" 300 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
# Lossless PNG of every frame against FFmpeg's own PNG encoder at its defaults.
if wants p; then
  if [ "$tool" != cli ]; then
    echo "(p) 720p MPEG-4 -> PNG                 skipped: needs cinestrip-cli"
  else
    d="$scratch_tmpfs/p"; ours_command "$d" 1 png 0 "$mpeg4"; ff "$mpeg4" -pix_fmt rgb24 -c:v png "$d/%03d.png"
    bench_case "(p) 720p MPEG-4 -> PNG, tmpfs" 300 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
  fi
fi
if wants c; then
  d="$scratch_tmpfs/c"; ours_command "$d" 250 bmp 0 "$h264"
  ff "$h264" -vf 'select=not(mod(n\,250))' "${bmp_out[@]}" "$d/%d.bmp"
  bench_case "(c) H.264 every 250th -> BMP" 6 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants d; then
  d="$scratch_tmpfs/d"; ours_command "$d" 25 jpg 9 "$h264hd"
  ff "$h264hd" -vf 'select=not(mod(n\,25))' "${jpg_out[@]}" "$d/%04d.jpg"
  bench_case "(d) 1080p H.264 every 25th -> JPG q9" 144 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
# The last minute of the two-minute 1080p file, one frame a second: a range seeks, so it should
# cost about half of (d) and stay even with ffmpeg seeking with -ss before its input.
if wants e; then
  if [ "$tool" != cli ]; then
    echo "(e) last minute of 1080p H.264         skipped: needs cinestrip-cli"
  else
    d="$scratch_tmpfs/r"
    ours=("$cli" -q --desde 1:00 --hasta 2:00 --cada 1s -f jpg -c 9 -d "$d" "$h264hd")
    ff_cmd=(ffmpeg -v error -nostdin -ss 60 -to 120 -i "$h264hd" -fps_mode passthrough
      -vf 'select=not(mod(n\,30))' "${jpg_out[@]}" "$d/%04d.jpg")
    bench_case "(e) 1080p H.264 1:00-2:00 every 1s -> JPG" 60 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
  fi
fi
# Eight files of 300 frames, two at a time: the command line's own jobs against two ffmpeg
# processes at once. The peak is that of the largest single process, not the sum.
if wants m; then
  if [ "$tool" != cli ]; then
    echo "(m) 8 files, two at a time          skipped: needs cinestrip-cli"
  else
    d="$scratch_tmpfs/m"
    ours=("$cli" -q --trabajos 2 -s 1 -f jpg -c 9 -d "$d" "${multi[@]}")
    ff_cmd=(sh -c 'dest="$1"; shift; printf "%s\n" "$@" | xargs -P 2 -I{} sh -c '\''
      ffmpeg -v error -nostdin -i "$1" -fps_mode passthrough -pix_fmt yuvj420p -q:v 2 "$2/$(basename "$1" .avi)%03d.jpg"
      '\'' _ {} "$dest"' _ "$d" "${multi[@]}")
    bench_case "(m) 8 x 720p -> JPG q9, 2 at a time" 2400 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
  fi
fi
# Every frame of a two-minute file: the reference the short clip (b), a stick (x) and a re-run (r)
# are held against.
# A destination that fills: a tmpfs mounted at MOUNT with room for about half the images (root
# only). Both programs end with an error there, so only peak memory and the files left are
# compared, PAIRS alternating runs each.  bench_full NAME MOUNT BYTES -- OURS... -- FFMPEG...
bench_full() {
  local name="$1" mnt="$2" bytes="$3"; shift 4
  local ours_run=() ff_run=() i who ours_files=0 ff_files=0
  while [ "$1" != "--" ]; do ours_run+=("$1"); shift; done
  shift
  ff_run=("$@")
  mkdir -p "$mnt"
  mount -t tmpfs -o "size=$(( bytes / 1024 ))k" tmpfs "$mnt" || { echo "$name: no tmpfs, skipped"; return 0; }
  local pairs_file="$work/pairs.txt"
  : > "$pairs_file"
  for i in $(seq "$pairs"); do
    local line=""
    for who in ours ff; do
      find "$mnt" -mindepth 1 -delete
      mkdir -p "$mnt/out"
      if [ "$who" = ours ]; then
        /usr/bin/time -f "%M" -o "$work/time.txt" "${ours_run[@]}" >/dev/null 2>&1 || true
        ours_files=$(find "$mnt/out" -type f | wc -l)
      else
        /usr/bin/time -f "%M" -o "$work/time.txt" "${ff_run[@]}" >/dev/null 2>&1 || true
        ff_files=$(find "$mnt/out" -type f | wc -l)
      fi
      line="$line $(tail -n 1 "$work/time.txt")"
    done
    echo "$line" >> "$pairs_file"
  done
  find "$mnt" -mindepth 1 -delete
  umount "$mnt"
  rmdir "$mnt"
  printf "%-38s memory %s  [ours %dMiB, ffmpeg %dMiB]  files left: ours %d, ffmpeg %d\n" "$name" \
    "$(ratio_summary "$pairs_file" 1 2)" $(( $(column_median "$pairs_file" 1) / 1024 )) \
    $(( $(column_median "$pairs_file" 2) / 1024 )) "$ours_files" "$ff_files"
}
if wants k; then
  d="$scratch_tmpfs/k"; ours_command "$d" 1 bmp 0 "$uhd"; ff "$uhd" "${bmp_out[@]}" "$d/%d.bmp"
  bench_case "(k) 4K MPEG-4 -> BMP, tmpfs" 40 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants k-full && [ "$(id -u)" = 0 ]; then
  m="$work/full-k-$$"; d="$m/out"; ours_command "$d" 1 bmp 0 "$uhd"; ff "$uhd" "${bmp_out[@]}" "$d/%d.bmp"
  bench_full "(k-full) 4K -> BMP, tmpfs that fills" "$m" $(( 20 * 3840 * 2160 * 3 )) -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants k8; then
  d="$scratch_tmpfs/k8"; ours_command "$d" 1 bmp 0 "$uhd8"; ff "$uhd8" "${bmp_out[@]}" "$d/%d.bmp"
  bench_case "(k8) 8K MPEG-4 -> BMP, tmpfs" 16 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants k8-full && [ "$(id -u)" = 0 ]; then
  m="$work/full-k8-$$"; d="$m/out"; ours_command "$d" 1 bmp 0 "$uhd8"; ff "$uhd8" "${bmp_out[@]}" "$d/%d.bmp"
  bench_full "(k8-full) 8K -> BMP, tmpfs that fills" "$m" $(( 8 * 7680 * 4320 * 3 )) -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants l; then
  d="$scratch_tmpfs/l"; ours_command "$d" 1 jpg 9 "$long"; ff "$long" "${jpg_out[@]}" "$d/%04d.jpg"
  bench_case "(l) 2 min 720p MPEG-4 -> JPG q9, tmpfs" 3000 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants l-disk; then
  d="$scratch_disk/l"; ours_command "$d" 1 jpg 9 "$long"; ff "$long" "${jpg_out[@]}" "$d/%04d.jpg"
  bench_case "(l') the same, disk" 3000 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants r; then
  d="$scratch_disk/r-ours"; ours_command "$d" 1 jpg 9 "$long"; ff "$long" -y "${jpg_out[@]}" "$scratch_disk/r-ff/%04d.jpg"
  bench_rerun "(r) the same again over its names, disk" 3000 "$d" "$scratch_disk/r-ff" -- "${ours[@]}" -- "${ff_cmd[@]}"
fi
if wants x; then
  mount_exfat
  stick="$exfat_mount"
  if [ -z "$stick" ]; then
    echo "(x) exFAT through FUSE                skipped: needs root, /dev/fuse, exfat-fuse and exfatprogs"
  else
    d="$stick/x"; ours_command "$d" 1 jpg 9 "$long"; ff "$long" "${jpg_out[@]}" "$d/%04d.jpg"
    bench_case "(x) the same onto exFAT (FUSE)" 3000 "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
  fi
fi
# Every frame of a file with few key frames, in each format: LABEL NAME FRAMES INPUT.
few_keys_cases() {
  local label="$1" name="$2" frames="$3" input="$4" format
  for format in bmp jpg png; do
    wants "$label-$format" || continue
    if [ "$format" = png ] && [ "$tool" != cli ]; then
      echo "($label-png) $name -> PNG  skipped: needs cinestrip-cli"
      continue
    fi
    d="$scratch_tmpfs/$label-$format"; ours_command "$d" 1 "$format" 9 "$input"
    case "$format" in
      bmp) ff "$input" "${bmp_out[@]}" "$d/%d.bmp" ;;
      jpg) ff "$input" "${jpg_out[@]}" "$d/%04d.jpg" ;;
      png) ff "$input" -pix_fmt rgb24 -c:v png "$d/%04d.png" ;;
    esac
    bench_case "($label-$format) $name -> ${format^^}" "$frames" "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
  done
}
few_keys_cases g "12 s 720p MPEG-4, group 250" 300 "$longgroup"
few_keys_cases o "1 min 720p H.264, one key" 1500 "$onekey"
few_keys_cases h "1 min 720p H.264, group 12" 1500 "$gop12"
# A contact sheet of an hour: 20 exact stills by seeking against FFmpeg's filter chain, which
# decodes the whole file (every 4500th frame, scaled to our cell width, tiled 4x5), and against
# a loop of 20 `ffmpeg -ss` (each seeking to a key frame and decoding on to its time) and a tile
# of their stills. Fewer pairs: FFmpeg's chain takes minutes a run.
sheet_case() {
  local label="$1" name="$2"; shift 2
  if [ "$tool" != cli ]; then
    echo "($label) 4x5 sheet of an hour             skipped: needs cinestrip-cli"
    return 0
  fi
  local saved="$pairs"
  pairs="${BENCH_SHEET_PAIRS:-3}"
  d="$scratch_tmpfs/$label"
  ours=("$cli" -q --hoja 4x5 -c 9 -d "$d" "$hour")
  bench_case "$name" 1 "$d" -- "${ours[@]}" -- "$@"
  pairs="$saved"
}
# Our cell width at the default 1600: (1600 - 5 x 16) / 4.
sheet_cell=380
if wants s; then
  sheet_case s "(s) 4x5 sheet of 1 h 720p H.264" ffmpeg -v error -nostdin -i "$hour" \
    -vf "select='not(mod(n\\,4500))',scale=$sheet_cell:-2,tile=4x5" -frames:v 1 -q:v 2 "$scratch_tmpfs/s/sheet.jpg"
fi
if wants s-seek; then
  sheet_case s-seek "(s') the same, 20 x ffmpeg -ss + tile" sh -c '
    hour="$1" dest="$2" cell="$3"; mkdir -p "$dest/stills"
    for k in $(seq 0 19); do
      t=$(awk -v k="$k" "BEGIN { printf \"%.3f\", (k + 0.5) * 3600 / 20 }")
      ffmpeg -v error -nostdin -ss "$t" -i "$hour" -frames:v 1 -vf "scale=$cell:-2" "$dest/stills/$(printf %02d "$k").png" || exit 1
    done
    ffmpeg -v error -nostdin -i "$dest/stills/%02d.png" -vf tile=4x5 -frames:v 1 -q:v 2 "$dest/sheet.jpg" && rm -r "$dest/stills"
  ' _ "$hour" "$scratch_tmpfs/s-seek" "$sheet_cell"
fi

# ---- Other containers (the command line only) ------------------------------------------------
# A 10-minute 640x360 H.264 MP4 at 29.97 fps (two B-frames, a keyframe at least every 250), the
# same stream remuxed to MKV, and a short 1080p MP4 with three B-frames. Not in the default set:
# the long file takes minutes to make and each every-frame run about a minute.
#   v      every frame of the MP4 to JPEG          v-mkv  the same from the MKV
#   v-hd   every frame of the 1080p MP4 to JPEG
#   v-cada one still every 10 s (--cada 10s) of the MP4 and of the MKV, against a loop of
#          `ffmpeg -ss T -i F -frames:v 1` and OpenCV's VideoCapture with CAP_PROP_POS_FRAMES
#   v-pos  ten stills at fixed random positions, the same three ways (ours: one run each)
#   v-en   ten stills at fixed random positions in one command (--en P,P,...), against the loop
#          of `ffmpeg -ss`, OpenCV and PyAV (one open, a seek to the key frame before, decoding on)
#   v-en100 the same with a hundred stills
#   v-open opening each file: our dry run (the whole-file scan) against `ffprobe -count_packets`,
#          and our first frame against `ffmpeg -frames:v 1`
# BENCH_CLIP_SECONDS and BENCH_HD_SECONDS shorten the two inputs (default 600 and 20) for a trial.
clip_seconds="${BENCH_CLIP_SECONDS:-600}"
hd_seconds="${BENCH_HD_SECONDS:-20}"
clip_mp4="$work/h264-360p-${clip_seconds}s.mp4"
clip_mkv="$work/h264-360p-${clip_seconds}s.mkv"
hd_mp4="$work/h264-1080p-bf3-${hd_seconds}s.mp4"
stills_py="$(dirname "$0")/bench-stills.py"
# Debian's python3-opencv is for the system interpreter, whatever PATH finds first.
python="${BENCH_PYTHON:-/usr/bin/python3}"
make_container() {
  local file="$1"; shift
  [ -f "$file" ] && return 0
  echo "making $(basename "$file")"
  local part="${file%.*}.part.${file##*.}"
  ffmpeg -v error -nostdin -y "$@" "$part" && mv "$part" "$file"
}
# Frames ffmpeg gives with -fps_mode passthrough (no edit-list cuts in these files).
frame_count() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
container_cases=""
for c in v v-mkv v-hd v-cada v-pos v-en v-en100 v-open; do wants "$c" && container_cases=1; done
if [ -n "$container_cases" ] && [ "$tool" != cli ]; then
  echo "(v...) other containers                skipped: needs cinestrip-cli"
  container_cases=""
fi
if [ -n "$container_cases" ]; then
  make_container "$clip_mp4" -f lavfi -i "testsrc2=size=640x360:rate=30000/1001" -t "$clip_seconds" \
    -c:v libx264 -preset veryfast -g 250 -keyint_min 25 -bf 2 -pix_fmt yuv420p
  make_container "$clip_mkv" -i "$clip_mp4" -c copy
  if wants v-hd || wants v-open; then
    make_container "$hd_mp4" -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" -t "$hd_seconds" \
      -c:v libx264 -preset veryfast -g 120 -bf 3 -pix_fmt yuv420p
  fi
fi
have_opencv=""
have_pyav=""
if wants v-cada || wants v-pos || wants v-en || wants v-en100; then
  "$python" -c 'import cv2, av' 2>/dev/null || "$(dirname "$0")/install-bench-deps.sh" || true
  if "$python" -c 'import cv2' 2>/dev/null; then have_opencv=1; else
    echo "(v-cada, v-pos, v-en) OpenCV comparison and still check skipped: python3-opencv is missing"; fi
  if [ -n "$have_opencv" ] && "$python" -c 'import av' 2>/dev/null; then have_pyav=1; else
    echo "(v-cada, v-pos, v-en) PyAV comparison skipped: python3-av is missing"; fi
fi

every_frame_case() {
  local name="$1" input="$2" d="$scratch_tmpfs/v"
  ours_command "$d" 1 jpg 9 "$input"; ff "$input" "${jpg_out[@]}" "$d/%05d.jpg"
  bench_case "$name" "$(frame_count "$input")" "$d" -- "${ours[@]}" -- "${ff_cmd[@]}"
}
[ -n "$container_cases" ] && wants v && every_frame_case "(v) 10 min 360p MP4 -> JPG q9" "$clip_mp4"
[ -n "$container_cases" ] && wants v-mkv && every_frame_case "(v-mkv) the same from MKV" "$clip_mkv"
[ -n "$container_cases" ] && wants v-hd && every_frame_case "(v-hd) ${hd_seconds} s 1080p MP4 B-frames -> JPG" "$hd_mp4"

# Stills at positions: ffmpeg seeks to the midpoint between frame P-1 and P (it keeps the first
# frame at or after the time), OpenCV to P by number. The stills are first checked against
# FFmpeg's own decode of frames P-1, P, P+1 (select=eq(n,P), one pass over the file), then timed.
# stills_case NAME INPUT -- OURS... -- P...
stills_case() {
  local name="$1" input="$2"; shift 3
  local ours_run=() positions=() a
  while [ "$1" != "--" ]; do ours_run+=("$1"); shift; done
  shift
  positions=("$@")
  local rate d="$scratch_tmpfs/st" refs="$scratch_tmpfs/refs" check="$scratch_tmpfs/check"
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$input")
  local ff_loop=(sh -c '
    input="$1" dest="$2" rate="$3"; shift 3
    for p in "$@"; do
      t=$(echo "$rate" | awk -F/ -v p="$p" "{ t = (p - 0.5) * \$2 / \$1; printf \"%.6f\", t < 0 ? 0 : t }")
      ffmpeg -v error -nostdin -ss "$t" -i "$input" -frames:v 1 -q:v 2 "$dest/$p.jpg" || exit 1
    done' _ "$input" "$d" "$rate" "${positions[@]}")
  local cv_run=("$python" "$stills_py" opencv "$input" "$d" "${positions[@]}")
  local av_run=("$python" "$stills_py" pyav "$input" "$d" "${positions[@]}")
  local n=${#positions[@]}
  local cv_files="$n" av_files="$n"
  if [ -n "$have_opencv" ]; then
    rm -rf "$refs" "$check"; mkdir -p "$refs" "$check/ours" "$check/ffmpeg" "$check/opencv" "$check/pyav"
    # FFmpeg's expressions nest each term, so a long sum fails: 20 stills a pass.
    local sorted chunk wanted expr p i
    sorted=$(printf '%s\n' "${positions[@]}" | sort -n -u)
    while read -r chunk; do
      wanted=$(echo "$chunk" | tr ' ' '\n' | awk '{ print $1 - 1; print $1; print $1 + 1 }' | awk '$1 >= 0' | sort -n -u)
      expr=""; for p in $chunk; do expr="${expr:+$expr+}between(n\\,$((p - 1))\\,$((p + 1)))"; done
      rm -f "$refs"/*.png
      ffmpeg -v error -nostdin -i "$input" -vf "select='$expr'" -fps_mode passthrough -pix_fmt bgr24 "$refs/%d.png"
      i=0; for p in $wanted; do i=$((i + 1)); [ -f "$refs/$i.png" ] && mv "$refs/$i.png" "$refs/$p.ref"; done
    done < <(echo "$sorted" | paste -d ' ' - - - - - - - - - - - - - - - - - - - - | sed 's/ *$//')
    for f in "$refs"/*.ref; do mv "$f" "${f%.ref}.png"; done
    local with_dest=()
    for a in "${ours_run[@]}"; do [ "$a" = "$d" ] && a="$check/ours"; with_dest+=("$a"); done
    "${with_dest[@]}" >/dev/null
    with_dest=(); for a in "${ff_loop[@]}"; do [ "$a" = "$d" ] && a="$check/ffmpeg"; with_dest+=("$a"); done
    "${with_dest[@]}"
    with_dest=(); for a in "${cv_run[@]}"; do [ "$a" = "$d" ] && a="$check/opencv"; with_dest+=("$a"); done
    "${with_dest[@]}"
    cv_files=$(find "$check/opencv" -type f | wc -l)
    local checked=("$check/ours" "$check/ffmpeg" "$check/opencv")
    if [ -n "$have_pyav" ]; then
      with_dest=(); for a in "${av_run[@]}"; do [ "$a" = "$d" ] && a="$check/pyav"; with_dest+=("$a"); done
      "${with_dest[@]}"
      av_files=$(find "$check/pyav" -type f | wc -l)
      checked+=("$check/pyav")
    fi
    echo "  right frames, $name ($n stills): $("$python" "$stills_py" check "$refs" "${checked[@]}" |
      sed "s|$check/||" | paste -sd ';' | sed 's/;/; /g'); OpenCV wrote $cv_files, PyAV $av_files"
    rm -rf "$refs" "$check"
  fi
  bench_case "$name vs ffmpeg -ss" "$n" "$d" -- "${ours_run[@]}" -- "${ff_loop[@]}"
  [ -n "$have_opencv" ] && other_name=opencv bench_case "$name vs OpenCV" "$cv_files" "$d" -- "${ours_run[@]}" -- "${cv_run[@]}"
  [ -n "$have_pyav" ] && other_name=pyav bench_case "$name vs PyAV" "$av_files" "$d" -- "${ours_run[@]}" -- "${av_run[@]}"
  return 0
}
if [ -n "$container_cases" ] && wants v-cada; then
  for input in "$clip_mp4" "$clip_mkv"; do
    # The first frame at or after k x 10 s: position ceil(10 k x rate).
    frames=$(frame_count "$input")
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$input")
    mapfile -t at < <(echo "$rate" | awk -F/ -v frames="$frames" -v s="$clip_seconds" '{
      for (k = 0; 10 * k < s; k++) { p = 10 * k * $1 / $2; q = int(p); if (q < p) q++; if (q < frames) print q } }')
    d="$scratch_tmpfs/st"
    stills_case "(v-cada) every 10 s, ${input##*.}" "$input" -- \
      "$cli" -q --cada 10s -n s -f jpg -c 9 -d "$d" "$input" -- "${at[@]}"
  done
fi
if [ -n "$container_cases" ] && wants v-pos; then
  for input in "$clip_mp4" "$clip_mkv"; do
    frames=$(frame_count "$input")
    mapfile -t at < <(awk -v frames="$frames" 'BEGIN { srand(26); for (i = 0; i < 10; i++) print int(rand() * frames) }')
    d="$scratch_tmpfs/st"
    stills_case "(v-pos) 10 random stills, ${input##*.}" "$input" -- sh -c '
      cli="$1" input="$2" dest="$3"; shift 3
      for p in "$@"; do "$cli" -q --desde "$p" --hasta "$p" -n s -f jpg -c 9 -d "$dest" "$input" || exit 1; done
      ' _ "$cli" "$input" "$d" "${at[@]}" -- "${at[@]}"
  done
fi
# Stills asked in one command: the file opened and scanned once, each still exact.
for count in 10 100; do
  label=v-en; [ "$count" -eq 100 ] && label=v-en100
  if [ -n "$container_cases" ] && wants "$label"; then
    for input in "$clip_mp4" "$clip_mkv"; do
      frames=$(frame_count "$input")
      mapfile -t at < <(awk -v frames="$frames" -v n="$count" 'BEGIN { srand(40); for (i = 0; i < n; i++) print int(rand() * frames) }' | sort -n -u)
      d="$scratch_tmpfs/st"
      stills_case "($label) $count random stills in one command, ${input##*.}" "$input" -- \
        "$cli" -q --en "$(IFS=,; echo "${at[*]}")" -n s -f jpg -c 9 -d "$d" "$input" -- "${at[@]}"
    done
  fi
done
if [ -n "$container_cases" ] && wants v-open; then
  for input in "$clip_mp4" "$clip_mkv" "$hd_mp4"; do
    d="$scratch_tmpfs/o"
    bench_case "(v-open) scan $(basename "$input") vs ffprobe" 0 "$d" -- \
      "$cli" -q --sin-escribir -s 1000000 "$input" -- \
      ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "$input"
    bench_case "(v-open) first frame $(basename "$input")" 1 "$d" -- \
      "$cli" -q --hasta 0 -f jpg -c 9 -d "$d" "$input" -- \
      ffmpeg -v error -nostdin -i "$input" -frames:v 1 -q:v 2 "$d/1.jpg"
  done
fi
