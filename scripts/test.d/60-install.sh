#!/usr/bin/env bash
# The program installed as a desktop application, from the plain build (build/release):
#   - `cmake --install` under /usr into a DESTDIR: the files, the menu entry and the AppStream
#     metainfo through desktop-file-validate and appstreamcli, the icons' sizes, no path of the
#     source or build tree inside the program;
#   - an install under a fresh prefix (with a space in it), started from its menu entry's Exec
#     line (`gio launch`, as a menu does) under Xvfb + D-Bus with an empty data folder: the window
#     carries the entry's StartupWMClass, and the agreement text and the base map are read from
#     the installed resources and nothing from the source or the build tree;
#   - the Debian package (`cpack -G DEB`): its files (dpkg-deb -c) are the DESTDIR install's, its
#     control fields name the version and the libraries' packages; unpacked into a throwaway
#     folder (a prefix moved elsewhere) it starts and reads its own resources.
# Nothing is installed on this machine. The update check and the map server go through a proxy
# at a closed loopback port, so no request leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

app_id=ru.corvanti.olvix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# In the Xvfb + D-Bus session: started <how> <program or desktop entry> <prefix> <work folder>.
# Starts the program, finds its window, waits until the agreement and the base map have been
# opened, ends it, and checks what it opened.
if [[ ${1:-} == --started ]]; then
  how=$2 target=$3 prefix=$4 work=$5
  share=$prefix/share/corvanti-olvix
  data=$work/data
  mkdir -p "$data"
  opened=$work/opened.txt
  # Every open under the installed resources, the source resources and the build's copy.
  inotifywait -m -r -e open --format '%w%f' -o "$opened" \
    "$share" "$root/app/resources" "$root/build/release/app/src/share/corvanti-olvix" 2>"$work/watch.log" &
  watcher=$!
  trap 'kill "$watcher" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q "Watches established" "$work/watch.log" && break
    kill -0 "$watcher" 2>/dev/null || fail "inotifywait: $(cat "$work/watch.log")"
    sleep 0.1
  done
  grep -q "Watches established" "$work/watch.log" || fail "inotifywait set up no watches"
  export XDG_DATA_HOME=$data https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
    ALL_PROXY=http://127.0.0.1:9
  unset no_proxy NO_PROXY
  if [[ $how == entry ]]; then
    gio launch "$target"
  else
    "$target" >"$work/program.log" 2>&1 &
  fi
  window=$(timeout 60 xdotool search --sync --onlyvisible --classname '^corvanti-olvix$' | head -n 1) ||
    fail "no window of corvanti-olvix within 60 s"
  pid=$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = //p')
  [[ -n $pid ]] || fail "the window names no process"
  trap 'kill "$watcher" 2>/dev/null || true; kill "$pid" 2>/dev/null || true' EXIT
  exe=$(readlink "/proc/$pid/exe")
  [[ $exe == "$prefix/bin/corvanti-olvix" ]] || fail "the window belongs to $exe, not the installed program"
  title=$(xdotool getwindowname "$window")
  [[ $title == "Corvanti Olvix" ]] || fail "window title «$title»"
  wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.* = //p')
  entry=$prefix/share/applications/$app_id.desktop
  startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [[ $wm_class == "\"$startup_class\", "* ]] || fail "WM_CLASS $wm_class, the entry's StartupWMClass $startup_class"
  # The page asks for the agreement once it has loaded; the base map is opened at start-up.
  for _ in $(seq 600); do
    grep -qxF "$share/EULA-ru.txt" "$opened" && grep -qxF "$share/maps/overview.pmtiles" "$opened" && break
    sleep 0.1
  done
  kill "$pid"
  for _ in $(seq 100); do
    [[ -e /proc/$pid ]] || break
    sleep 0.1
  done
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  grep -qxF "$share/EULA-ru.txt" "$opened" || fail "the agreement was not read from $share"
  grep -qxF "$share/maps/overview.pmtiles" "$opened" || fail "the base map was not opened from $share"
  if grep -vF "$share/" "$opened"; then
    fail "the installed program opened the files above outside its install"
  fi
  [[ -d $data/$app_id ]] || fail "no data folder $data/$app_id"
  [[ ! -e $data/$app_id/eula-accepted.json ]] || fail "an acceptance was recorded without the user"
  echo "   $how: window «$title» $wm_class, read $(sort -u "$opened" | sed "s|$share/||" | tr '\n' ' ')"
  exit 0
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target corvanti-olvix
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $version ]] || fail "no package version in $build/CPackConfig.cmake"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One start in a session of its own; the session's chatter is shown only when the check fails.
started() {
  mkdir -p "$4"
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" --started "$@" 2>"$4/session.log" ||
    { cat "$4/session.log" >&2; fail "the $1 start"; }
}

# The files an install under /usr holds, as dpkg-deb lists a package's (./usr/…), sorted.
expected_files() {
  cat <<EOF
./usr/bin/corvanti-olvix
./usr/share/applications/$app_id.desktop
./usr/share/corvanti-olvix/EULA-ru.txt
./usr/share/corvanti-olvix/THIRD-PARTY.md
./usr/share/corvanti-olvix/maps/overview.pmtiles
./usr/share/icons/hicolor/128x128/apps/$app_id.png
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/32x32/apps/$app_id.png
./usr/share/icons/hicolor/64x64/apps/$app_id.png
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/metainfo/$app_id.metainfo.xml
EOF
}

echo "-- DESTDIR install under /usr"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
diff <(cd "$stage" && find . -type f | LC_ALL=C sort) <(expected_files | LC_ALL=C sort) ||
  fail "the install's files differ from the list above"
for file in EULA-ru.txt THIRD-PARTY.md maps/overview.pmtiles; do
  cmp "app/resources/$file" "$stage/usr/share/corvanti-olvix/$file"
done
[[ -x $stage/usr/bin/corvanti-olvix ]] || fail "the program is not executable"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop"
grep -qxF "Exec=/usr/bin/corvanti-olvix" "$stage/usr/share/applications/$app_id.desktop" ||
  fail "the menu entry does not run /usr/bin/corvanti-olvix"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate-tree --no-net "$stage/usr"
grep -qF "<release version=\"$version\" " "$stage/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's newest release is not $version"
for size in 32 64 128 256; do
  kind=$(file -b "$stage/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
  [[ $kind == "PNG image data, $size x $size,"* ]] || fail "${size}x$size icon: $kind"
done
# The program's constant data names no path of the source or build tree.
objcopy -O binary --only-section=.rodata "$stage/usr/bin/corvanti-olvix" "$work/rodata"
if grep -qaF "$root/" "$work/rodata"; then fail "the program names a path under $root"; fi

echo "-- install under a fresh prefix, started from its menu entry"
fresh="$work/fresh prefix"
cmake --install "$build" --prefix "$fresh" >/dev/null
desktop-file-validate "$fresh/share/applications/$app_id.desktop"
started entry "$fresh/share/applications/$app_id.desktop" "$fresh" "$work/run-entry"

echo "-- Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(echo "$work"/package/corvanti-olvix_"$version"_*.deb)
[[ -f $deb ]] || fail "cpack wrote no corvanti-olvix_${version}_*.deb"
diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort) <(expected_files | LC_ALL=C sort) ||
  fail "the package's files differ from the install's"
[[ $(dpkg-deb -f "$deb" Package) == corvanti-olvix ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libcurl4 libssl3 libzip4; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package: $depends"
done
echo "   $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, Depends: $depends"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
# Stripped, the packaged program holds no path under the tree at all.
if grep -qaF "$root/" "$unpacked/usr/bin/corvanti-olvix"; then fail "the packaged program names a path under $root"; fi
started program "$unpacked/usr/bin/corvanti-olvix" "$unpacked/usr" "$work/run-package"
