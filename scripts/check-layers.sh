#!/usr/bin/env bash
# Fails when a source file includes a header from a folder it must not depend on. From the
# ground up: the frame sources, source/ (its records and the one source interface), then
# source/decode/ (FFmpeg's owners, the codec opener and decoding loop, DIB conversion), then our
# AVI reader source/avi/ and the libavformat reader source/container/, side by side; avi/ (the AVI
# file library's handles, FFmpeg only), platform/, image/, dialogs/, run/ (the run the window and
# the command line share), app/ (the window), cli/ (the command line). A folder includes only
# folders below it, except that run/ and cli/ stay clear of the dialogs and the window, and the
# two readers stay clear of each other.
#
#   check-layers.sh SOURCE_DIR     checks the tree; lists each wrong include as file:line
#   check-layers.sh --self-test    checks that planted wrong includes are caught
set -euo pipefail

# The folders each folder may include from, itself included.
allowed_for() {
  local sources="source source/decode source/avi source/container"
  case "$1" in
    source) echo "source" ;;
    source/decode) echo "source source/decode" ;;
    source/avi) echo "source source/decode source/avi" ;;
    source/container) echo "source source/decode source/container" ;;
    avi) echo "$sources avi" ;;
    platform) echo "$sources avi platform" ;;
    image) echo "$sources avi platform image" ;;
    dialogs) echo "$sources avi platform image dialogs" ;;
    run) echo "$sources avi platform image run" ;;
    app) echo "$sources avi platform image dialogs run app" ;;
    cli) echo "$sources avi platform image run cli" ;;
  esac
}
readonly LAYERS="source source/decode source/avi source/container avi platform image dialogs run app cli"

# The layer a file or an included path stands in: source/ counts its folders as layers of their own.
layer_of() {
  case "$1" in
    source/decode/* | source/avi/* | source/container/*) echo "${1%%/*}/$(echo "$1" | cut -d/ -f2)" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

check_tree() {
  local root="$1" status=0 layer file number path target
  for layer in $LAYERS; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r file; do
      # source/'s own files only: its folders are layers of their own.
      [ "$(layer_of "${file#"$root"/}")" = "$layer" ] || continue
      # Quoted and bracketed includes alike; the path's first folder (in source/, its first two)
      # names the layer.
      while IFS=: read -r number path; do
        target="$(layer_of "$path")"
        case " $LAYERS " in *" $target "*) ;; *) continue ;; esac
        case " $(allowed_for "$layer") " in *" $target "*) continue ;; esac
        echo "${file#"$root"/}:$number: $layer/ includes from $target/" >&2
        status=1
      done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "$file" |
               sed -E 's/^([0-9]+):.*include[[:space:]]*["<]([^">]+)[">].*/\1:\2/')
    done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \))
  done
  return $status
}

# Plants one wrong include at a time in a tree of allowed ones; each must be caught, and the
# tree without it must pass.
self_test() {
  local tree
  tree="$(mktemp -d)"
  trap 'rm -rf "$tree"' RETURN
  for layer in $LAYERS; do mkdir -p "$tree/$layer"; done
  printf '#include <cstdint>\n' > "$tree/source/R.h"
  printf '#include "source/R.h"\n' > "$tree/source/decode/O.h"
  printf '#include "source/decode/O.h"\n#include "source/R.h"\n' > "$tree/source/avi/V.cpp"
  printf '#include "source/decode/O.h"\n' > "$tree/source/container/C.cpp"
  printf '#include <cstdint>\n#include "avi/mAVIDecs.h"\n#include "source/avi/V.h"\n' > "$tree/avi/A.h"
  printf '#include "source/container/C.h"\n' > "$tree/avi/F.cpp"
  printf '#include "avi/A.h"\n' > "$tree/platform/P.cpp"
  printf '#include "platform/P.h"\n#include "avi/A.h"\n' > "$tree/image/I.cpp"
  printf '#include "image/I.h"\n' > "$tree/dialogs/D.cpp"
  printf '#include "image/I.h"\n#include "platform/P.h"\n' > "$tree/run/R.cpp"
  printf '#include "run/R.h"\n#include "dialogs/D.h"\n#include <QWidget>\n' > "$tree/app/W.cpp"
  printf '#include "run/R.h"\n#include "image/I.h"\n' > "$tree/cli/C.cpp"
  if ! check_tree "$tree" 2>/dev/null; then
    echo "self-test: a tree of allowed includes was refused" >&2
    return 1
  fi
  local planted
  for planted in 'source/Bad.h:#include "source/decode/FfmpegOwners.h"' \
                 'source/Bad.h:#include "avi/mAVIDecs.h"' \
                 'source/decode/Bad.cpp:#include "source/avi/AviSource.h"' \
                 'source/decode/Bad.h:#include <source/container/ContainerSource.h>' \
                 'source/avi/Bad.cpp:#include "source/container/ContainerIndex.h"' \
                 'source/container/Bad.cpp:#include "source/avi/AviSource.h"' \
                 'source/container/Bad.cpp:#include "avi/mAVIDecs.h"' \
                 'avi/Bad.cpp:#include "platform/MessageBox.h"' \
                 'avi/Bad.h:  #  include <image/cDIB.h>' \
                 'platform/Bad.cpp:#include "image/cDIB.h"' \
                 'image/Bad.h:#include "dialogs/cFileDlg.h"' \
                 'dialogs/Bad.cpp:#include "app/Principal.h"' \
                 'run/Bad.cpp:#include "dialogs/cFileDlg.h"' \
                 'run/Bad.cpp:#include "app/Principal.h"' \
                 'app/Bad.cpp:#include "cli/Main.h"' \
                 'cli/Bad.cpp:#include "app/Principal.h"' \
                 'cli/Bad.cpp:#include "dialogs/cFileDlg.h"'; do
    local path="${planted%%:*}" line="${planted#*:}"
    printf '// first line\n%s\n' "$line" > "$tree/$path"
    local report
    if report="$(check_tree "$tree" 2>&1)"; then
      echo "self-test: not caught: $path: $line" >&2
      return 1
    fi
    if [ "$(echo "$report" | wc -l)" != 1 ] || [ "${report%%:*}" != "$path" ] ||
       [ "$(echo "$report" | cut -d: -f2)" != 2 ]; then
      echo "self-test: caught at the wrong place: $path: $line: $report" >&2
      return 1
    fi
    rm "$tree/$path"
  done
  echo "self-test: every planted include was caught"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
elif [ $# -eq 1 ] && [ -d "$1" ]; then
  check_tree "$1"
else
  echo "usage: $0 SOURCE_DIR | --self-test" >&2
  exit 2
fi
