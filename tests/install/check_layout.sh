#!/usr/bin/env bash
# Checks an installed tree (a prefix such as /usr): the private program folder, the command,
# the menu entry, the icon and the screen-saver hosts' files.
#   check_layout.sh <prefix>
set -uo pipefail
prefix=$1
name=orvane-movie-screen-saver
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for f in lib/$name/OrvaneMovieScreenSaver lib/$name/ovfx/Split3x3.so lib/$name/ovfx/Split8x8.so \
  lib/$name/OrvaneMovieScreenSaver.chm lib/$name/OrvaneMovieScreenSaver-help/index.html \
  lib/$name/OrvaneMovieScreenSaver.en.chm lib/$name/OrvaneMovieScreenSaver.en-help/index.html \
  share/applications/$name.desktop \
  share/icons/hicolor/32x32/apps/$name.png; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/lib/$name/OrvaneMovieScreenSaver" ] || fail "the program is not executable"
[ "$(readlink "$prefix/bin/$name")" = "../lib/$name/OrvaneMovieScreenSaver" ] || fail "bin/$name is not a relative link to the program"
file -b "$prefix/share/icons/hicolor/32x32/apps/$name.png" | grep -q '^PNG image data, 32 x 32' || fail "icon is not a 32 x 32 PNG"

entry=$prefix/share/applications/$name.desktop
grep -qx 'Categories=Settings;DesktopSettings;' "$entry" || fail "menu entry categories"
grep -q '^Name\[ja\]=' "$entry" && grep -q '^Name=' "$entry" || fail "menu entry names"
grep -qx "Exec=$name /c" "$entry" || fail "menu entry command"
report=$(desktop-file-validate "$entry" 2>&1)
[ -z "$report" ] || fail "desktop-file-validate: $report"

# The manual pages, English and Japanese, and the AppStream description.
for f in share/man/man1/$name.1.gz share/man/ja/man1/$name.1.gz share/metainfo/$name.metainfo.xml \
  share/doc/$name/copyright share/doc/$name/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done

# The screen-saver hosts' files.
[ -f "$prefix/share/xscreensaver/config/$name.xml" ] || fail "missing the XScreenSaver description"
[ "$(readlink "$prefix/libexec/xscreensaver/$name")" = "../../bin/$name" ] || fail "libexec/xscreensaver/$name link"
[ -x "$prefix/libexec/xsecurelock/saver_$name" ] || fail "missing the xsecurelock saver"
[ -f "$prefix/share/applications/screensavers/$name.desktop" ] || fail "missing the screensavers entry"
exit $((failures > 0))
