#!/usr/bin/env bash
# Fuzzes each target in turn for FUZZ_SECONDS (default 600). The growing corpora and any
# findings live outside the repository, under FUZZ_HOME (default $XDG_CACHE_HOME/cinestrip-fuzz).
# Usage: run-fuzz.sh <fuzz build folder> [avi|bmp|jpeg|cli]...   (no target: all four)
# Every program of the fuzz build carries the sanitizers' settings of the tests (leak
# suppressions included); the same settings are exported here before anything runs, so a
# setting given by hand still reaches each program.
set -euo pipefail
build="$1"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(avi bmp jpeg cli)
seconds="${FUZZ_SECONDS:-600}"
home="${FUZZ_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/cinestrip-fuzz}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
seeds="$build/fuzz/seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/fuzz/make_fuzz_seeds" "$seeds"
status=0
for target in "${targets[@]}"; do
  extra=()
  if [ "$target" = avi ]; then
    # The DV seed is large; fuzzing its first 16 KiB keeps every execution quick.
    extra=(-dict="$source_dir/fuzz/avi.dict" -max_len=16384)
  fi
  mkdir -p "$home/corpus/$target" "$home/findings/$target"
  echo "== fuzz_$target for ${seconds}s, corpus $home/corpus/$target"
  "$build/fuzz/fuzz_$target" "$home/corpus/$target" "$seeds/$target" "$source_dir/fuzz/regressions/$target" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -artifact_prefix="$home/findings/$target/" -print_final_stats=1 "${extra[@]}" || status=1
done
[ $status -eq 0 ] || echo "Findings are in $home/findings" >&2
exit $status
