#!/usr/bin/env bash
# The Debian package: built with CPack from the build tree, its control fields and layout
# checked; then, as root only (CI's throw-away machine), installed with dpkg, run, removed,
# and nothing of it may be left.
#   package_deb.sh   with OV_BUILD_DIR, OV_SOURCE_DIR, OV_VERSION, OV_CLIP_DIR and DISPLAY set
set -uo pipefail
: "${DISPLAY:?the test needs an X server}"
name=orvane-movie-screen-saver
work=$(mktemp -d /tmp/ov-package.XXXXXX)
pid=""
xprop -root -spy >/dev/null 2>&1 &  # keeps the X server from resetting between runs
holder=$!
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

cpack --config "$OV_BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $deb"
dpkg-deb --contents "$deb" | awk '{print $6, $7, $8}'

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package $(field Package)"
[ "$(field Version)" = "$OV_VERSION" ] && ok "version $OV_VERSION" || fail "Version $(field Version), not $OV_VERSION"
for dep in fonts-ipafont-gothic qt6-qpa-plugins qt6-translations-l10n libgl1-mesa-dri libqt6widgets6 libavcodec59 libpulse0 libepoxy0 libx11-6; do
  field Depends | grep -q "\b$dep\b" || fail "Depends lacks $dep"
done
field Recommends | grep -q '\bxchm\b' || fail "Recommends lacks xchm"
for font in fonts-noto-core fonts-noto-cjk; do
  field Recommends | grep -q "\b$font\b" || fail "Recommends lacks $font"
done

# Debian's own checker: no error and no warning (lintian refuses nothing as root; it only says so).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
report=$(grep -E '^[EW]: ' "$work/lintian.log")
[ -z "$report" ] && ok "lintian: no error, no warning" || fail "lintian: $report"
dpkg-deb --extract "$deb" "$work/root"
"$OV_SOURCE_DIR/tests/install/check_layout.sh" "$work/root/usr" && ok "layout" || fail "layout"
metainfo=$work/root/usr/share/metainfo/$name.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 && ok "appstreamcli validate" \
  || fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -q '<name xml:lang="ja">' "$metainfo" && grep -q '<summary xml:lang="ja">' "$metainfo" || fail "no Japanese in the AppStream description"
# The manual pages read as man shows them, in both languages. (Here-strings, not pipes: under
# pipefail a grep -q that stops early can fail its pipe's writer.)
for page in man/man1 man/ja/man1; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$work/root/usr/share/$page/$name.1.gz" 2>/dev/null)
  grep -q 'orvane-movie-screen-saver' <<<"$text" && grep -q -- '--root' <<<"$text" || fail "manual page $page"
done
grep -q '^説明' <<<"$text" || fail "the Japanese manual page (the last one read) is not Japanese"
if dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/'; then fail "files outside /usr"; fi

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: not root, so the package is not installed with dpkg (CI runs this as root)"
  exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q installed; then
  echo "SKIP: $name is installed on this machine already; not installing over it"
  exit $((failures > 0))
fi

# One install at a time on a machine, and dpkg's own lock may be held by apt for a moment.
exec 9>/tmp/ov-package-test.lock
flock 9
dpkg_retry() {
  for _ in $(seq 30); do
    dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -q 'lock' "$work/dpkg.log" || break
    sleep 2
  done
  cat "$work/dpkg.log"
  return 1
}
# What the package would put on the machine and is not there yet: all of it must go again.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' |
  while read -r path; do [ -e "$path" ] || [ -L "$path" ] || echo "$path"; done >"$work/new-paths"

if dpkg_retry -i "$deb"; then
  ok "dpkg -i"
  [ "$(man -w $name 2>/dev/null)" = "/usr/share/man/man1/$name.1.gz" ] && ok "man $name" || fail "man -w $name: $(man -w $name 2>&1)"
  # (-L: the Japanese locale need not be generated on this machine for man to look under ja/)
  [ "$(man -L ja_JP.UTF-8 -w $name 2>/dev/null)" = "/usr/share/man/ja/man1/$name.1.gz" ] \
    && ok "man $name in Japanese" || fail "Japanese man -w $name: $(man -L ja_JP.UTF-8 -w $name 2>&1)"
  home=$work/home
  mkdir -p "$home/runtime" "$home/config/$name"
  chmod 755 "$work"
  chmod 700 "$home/runtime"
  # A movie of the user's own, where that user can read it, in the user's list.
  cp "$OV_CLIP_DIR/solid_color.mp4" "$home/movie.mp4"
  printf '#Movie File List\n%s\n' "$home/movie.mp4" >"$home/config/$name/OrvaneMovieScreenSaver.mflst"
  chown -R nobody "$home"
  # The user's own folder to start in: the checkout's may be closed to that user.
  cd "$home" || exit 1
  env XDG_RUNTIME_DIR="$home/runtime" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/$name /s >"$work/out.log" 2>&1 &
  pid=$!
  if [ -n "$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)" ]; then
    ok "the installed saver shows its window"
  else
    fail "no saver window"
  fi
  sleep 1
  xdotool key space
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  wait "$pid"
  code=$?
  pid=""
  [ "$code" = 0 ] && ok "saver: exit code 0" || { fail "saver: exit code $code"; tail -20 "$work/out.log"; }
  [ "$(sed -n 's/^CurrentFileName=//p' "$home/config/$name/OrvaneMovieScreenSaver.ini" 2>/dev/null | tr -d '\r')" = "$home/movie.mp4" ] &&
    ok "the resume point in the user's config folder" || fail "no resume point in $home/config/$name"
  env XDG_RUNTIME_DIR="$home/runtime" HOME="$home" XDG_CONFIG_HOME="$home/config" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    timeout 30 /usr/bin/$name /x >>"$work/out.log" 2>&1
  code=$?
  [ "$code" = 0 ] && ok "/x: exit code 0" || fail "/x: exit code $code"
  dpkg_retry -r "$name" && ok "dpkg -r" || fail "dpkg -r"
else
  fail "dpkg -i"
fi
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed' && fail "still installed"
left=$(while read -r path; do [ -e "$path" ] || [ -L "$path" ] && echo "$path"; done <"$work/new-paths")
[ -z "$left" ] && ok "dpkg -r left nothing behind" || fail "left behind: $left"
exit $((failures > 0))
