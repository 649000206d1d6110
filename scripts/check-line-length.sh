#!/usr/bin/env bash
# Fails when a C++ source line is longer than .clang-format's column limit; lists each as file:line.
#   check-line-length.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8
root="$1"
limit=$(sed -n -E 's/^ColumnLimit:[[:space:]]*([0-9]+).*/\1/p' "$root/.clang-format")
long=$(find "$root" -path "$root/build" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
       xargs -0 awk -v limit="$limit" 'length > limit { print FILENAME ":" FNR ": " length " columns" }')
if [ -n "$long" ]; then
  echo "$long" | sed "s|^$root/||" >&2
  exit 1
fi
