#!/usr/bin/env bash
# Installs the Debian packages only the benchmarks need (OpenCV's and PyAV's Python bindings,
# compared against on containers; perf, for profiles of runs), so that building and testing stay
# lean. Idempotent; where it cannot install
# (not root, no network) it says so and the benchmark skips that comparison.
set -uo pipefail

packages=(python3-opencv python3-av linux-perf)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing for the benchmarks: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! { "${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/dev/null; then
  echo "install-bench-deps: could not install ${missing[*]}; the OpenCV and PyAV comparisons are skipped" >&2
  exit 1
fi
