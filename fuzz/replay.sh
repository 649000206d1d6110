#!/bin/sh
# Runs every input file under the given folders once through a fuzz target, with the limits
# of a fuzzing run, without fuzzing. Usage: replay.sh <target binary> <folder>...
set -eu
target=$1
shift
find "$@" -type f ! -name '.*' -print0 |
  xargs -0 -r "$target" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10
