#!/usr/bin/env bash
# Installs the Debian packages Cinestrip needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
# --cluster adds what `make test-cluster` needs: a one-node Slurm, munge and GNU parallel.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavfilter-dev
  libturbojpeg0-dev libspng-dev libwebp-dev
  ffmpeg
  time
  strace
  exfat-fuse exfatprogs
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core
)
# Building the Debian package and checking it (dpkg-shlibdeps needs file).
packages+=(dpkg-dev file lintian appstream desktop-file-utils)
if [ "${1:-}" = "--cluster" ]; then
  packages+=(slurm-wlm munge parallel python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
