#!/usr/bin/env bash
# Builds the Debian package and checks what a user gets from it: the control
# fields, exactly the expected files under /usr, clean validators and lintian,
# and a program that starts from the unpacked tree and keeps its window open.
# Usage: check-deb.sh SOURCE_DIR BUILD_DIR APPSTREAM_ID
set -euo pipefail
source_dir="$1"
build_dir="$2"
appstream_id="$3"
alive_seconds=3

fail() {
  echo "package check: $*" >&2
  exit 1
}

deb="$("$source_dir/scripts/build-package.sh" "$build_dir")"
echo "package: $deb"

# Control fields. The library packages can only come from dpkg-shlibdeps; the
# Qt plugin and translations are the ones named by hand.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = cinestrip ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.00 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
depends="$(field Depends)"
echo "Depends: $depends"
for dep in qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core libc6 libqt6widgets6 libavformat59 libspng0; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

# Exactly these files, nothing from the build tree, everything under /usr.
expected=(
  ./usr/bin/cinestrip
  ./usr/bin/cinestrip-cli
  ./usr/share/bash-completion/completions/cinestrip-cli
  ./usr/share/applications/cinestrip.desktop
  ./usr/share/doc/cinestrip/changelog.gz
  ./usr/share/doc/cinestrip/copyright
  ./usr/share/man/man1/cinestrip-cli.1.gz
  ./usr/share/man/man1/cinestrip.1.gz
  "./usr/share/metainfo/$appstream_id.metainfo.xml"
)
icon_sizes=()
for icon in "$source_dir"/app/icons/cinestrip-*.png; do
  size="${icon##*-}"
  size="${size%.png}"
  icon_sizes+=("$size")
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/cinestrip.png")
done
[ ${#icon_sizes[@]} -gt 0 ] || fail "no icons found in $source_dir/app/icons"
listing="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
outside="$(grep -Ev '^\./(usr/.*)?$' <<<"$listing" || true)"
[ -z "$outside" ] || fail "entries outside /usr: $outside"
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(grep -v '/$' <<<"$listing" | sort); then
  fail "the files differ from the expected list (- expected, + packaged)"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg -x "$deb" "$root"

for size in "${icon_sizes[@]}"; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/cinestrip.png" | grep -q "PNG image data, $size x $size," \
    || fail "the ${size}x${size} icon is not a $size x $size PNG"
done
binary="$root/usr/bin/cinestrip"
cli="$root/usr/bin/cinestrip-cli"
for program in "$binary" "$cli"; do
  if readelf --dynamic "$program" | grep -Eq 'RPATH|RUNPATH'; then
    fail "$(basename "$program") carries a library search path"
  fi
  if grep -qaF "$source_dir" "$program"; then
    fail "$(basename "$program") names the source tree $source_dir"
  fi
done
# The command line runs without a display: no Qt Widgets (Qt Gui draws contact sheets, offscreen).
if readelf --dynamic "$cli" | grep -E 'NEEDED' | grep -Eq 'libQt6Widgets'; then
  fail "cinestrip-cli needs Qt Widgets"
fi

desktop-file-validate "$root/usr/share/applications/cinestrip.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$appstream_id.metainfo.xml" || fail "appstreamcli validate"
lintian --fail-on error,warning "$deb" || fail "lintian"

# The command line from the unpacked tree, with no display, on an AVI made by ffmpeg when it is
# there: every 10th frame as JPEG. The base name is given: the one proposed by default comes from
# the first dot of the whole path, here the one of mktemp's folder.
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$cli" --version) | grep -q '^cinestrip-cli (Cinestrip) 1.00$' \
  || fail "cinestrip-cli --version"
if command -v ffmpeg >/dev/null; then
  ffmpeg -loglevel error -f lavfi -i testsrc=size=97x55:rate=25 -frames:v 30 -c:v mpeg4 "$work/clip.avi" \
    || fail "ffmpeg could not make a test AVI"
  mkdir "$work/stills"
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$cli" -s 10 -f jpg -n clip -d stills clip.avi) \
    || fail "cinestrip-cli ended with status $?"
  [ "$(cd "$work/stills" && echo *)" = "clip00.jpg clip10.jpg clip20.jpg" ] || fail "cinestrip-cli wrote $(ls "$work/stills")"
  # A contact sheet, drawn on the offscreen platform in the packaged font with no display.
  mkdir "$work/sheet"
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$cli" --hoja 2x2 --ancho 400 -n clip -d sheet clip.avi) \
    || fail "cinestrip-cli --hoja ended with status $?"
  [ "$(cd "$work/sheet" && echo *)" = "clip_hoja.jpg" ] || fail "cinestrip-cli --hoja wrote $(ls "$work/sheet")"
fi

# The program has no options: start it on the offscreen platform in a bare
# environment and make timeout end it. Any Qt warning (a missing plugin, a
# window that cannot be created) aborts it before then.
mkdir -m 700 "$work/runtime"
status=0
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=offscreen QT_FATAL_WARNINGS=1 timeout "$alive_seconds" "$binary") >"$work/run.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the unpacked program ended with status $status within ${alive_seconds}s: $(cat "$work/run.log")"
echo "package check passed"
