#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a player's system would: the file list,
# the desktop entry, the metainfo and the manual page pass their validators, and the installed
# game runs headless from another directory, writing into the state folder when that directory
# is not writable.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The files a desktop expects, and nothing of the build tree.
expected="bin/dustup
share/applications/dustup.desktop
share/icons/hicolor/128x128/apps/dustup.png
share/icons/hicolor/256x256/apps/dustup.png
share/icons/hicolor/32x32/apps/dustup.png
share/icons/hicolor/64x64/apps/dustup.png
share/man/man6/dustup.6
share/metainfo/dustup.metainfo.xml"
actual="$(cd "$prefix" && find . -type f ! -path './share/dustup/res/*' | sed 's|^\./||' | LC_ALL=C sort)"
[ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$actual"
for f in sprites.p96 title.p96 font.fnt dance1.a96 explode.a96; do
  [ -s "$prefix/share/dustup/res/$f" ] || fail "no share/dustup/res/$f"
done
for size in 32 64 128 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/dustup.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}x${size} icon is not a PNG of that size"
done

desktop-file-validate "$prefix/share/applications/dustup.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/dustup.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/dustup.metainfo.xml")"

# The page renders without warnings and lists every option that --help lists.
warnings="$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man6/dustup.6" 2>&1 >"$work/page.txt")"
[ -z "$warnings" ] || fail "man warns: $warnings"
for option in $("$prefix/bin/dustup" --help | awk '/^  --/ {print $1}'); do
  grep -q -- "^ *$option\b" "$work/page.txt" || fail "the manual page lacks $option"
done

# Run from another directory: the data comes from the prefix.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$prefix/bin/dustup" --headless --seed 1 --fixed-dt 0.02 --frames 30 --screenshot shot.png \
  >"$work/run.txt" 2>&1) || fail "the installed game failed: $(cat "$work/run.txt")"
[ -s "$work/elsewhere/shot.png" ] || fail "no screenshot"
[ -s "$work/elsewhere/dustup.log" ] || fail "no log in the working directory"

# From a directory nobody may write to, the log goes to the state folder and the console says so.
# (A mode of 0555 stops a user; root writes anywhere but into /proc/self.)
if [ "$(id -u)" -eq 0 ]; then
  locked=/proc/self
else
  locked="$work/locked"
  mkdir -m 0555 "$locked"
fi
# Relative names of pictures and recordings go there too, and the console says where they went.
(cd "$locked" && XDG_STATE_HOME="$work/state" "$prefix/bin/dustup" --headless --frames 10 --screenshot shot.png \
  --record run.dtr >"$work/locked.txt" 2>&1) ||
  fail "the game failed in a locked directory: $(cat "$work/locked.txt")"
grep -q "not writable: the log and pictures go to $work/state/dustup/" "$work/locked.txt" ||
  fail "the console does not say where the log went: $(cat "$work/locked.txt")"
[ -s "$work/state/dustup/dustup.log" ] || fail "no log in the state folder"
[ -s "$work/state/dustup/shot.png" ] || fail "no screenshot in the state folder: $(cat "$work/locked.txt")"
[ -s "$work/state/dustup/run.dtr" ] || fail "no recording in the state folder: $(cat "$work/locked.txt")"
grep -q "Screenshots: $work/state/dustup/shot.png" "$work/locked.txt" ||
  fail "the console does not say where the screenshot went: $(cat "$work/locked.txt")"
grep -q "to $work/state/dustup/run.dtr" "$work/locked.txt" ||
  fail "the console does not say where the recording went: $(cat "$work/locked.txt")"
echo "installed and ran from $prefix"
