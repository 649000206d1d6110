#!/usr/bin/env bash
# Builds the Debian package: an optimized build installed under /usr, with
# Debian's hardening flags, packed by CPack. Prints the path of the .deb.
# Usage: build-package.sh BUILD_DIR
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$1"
jobs="${JOBS:-$(nproc)}"

# dpkg-buildflags maps the source path away; run it from the source root.
flags() {
  (cd "$source_dir" && DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g \
    dpkg-buildflags --get "$1")
}
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
ldflags="$(flags LDFLAGS)"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DCINESTRIP_TESTS=OFF -DCINESTRIP_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${launcher[@]}" >&2
rm -f "$build_dir"/cinestrip_*.deb
cmake --build "$build_dir" -j "$jobs" --target package >&2

debs=("$build_dir"/cinestrip_*.deb)
[ -f "${debs[0]}" ] || { echo "build-package: no .deb was made in $build_dir" >&2; exit 1; }
echo "${debs[0]}"
