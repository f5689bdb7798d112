# End-to-end cases of the program's own files in odd conditions: special and linked files in
# their place, a large INI file, leftovers of a killed writer, a read-only installed folder,
# names in any script. Sourced by e2e.sh, whose helpers they use.

# Ends the saver started in $dir with a key once it shows a movie; sets code.
play_then_key() {
  local dir=$1 what=$2 pid=$started
  wait_screen lit || fail "$what: no movie on the screen"
  xdotool key a
  wait_exit "$pid"
  [ "$code" = running ] && kill -9 "$pid"
  check_clean_exit "$dir" "$code" "$what"
}

case_special_files() {
  # A FIFO, /dev/zero or a folder in place of the INI file, the movie list or a plug-in counts
  # as absent: /x ends at once, as it does without them.
  local what
  for what in fifo_ini fifo_list fifo_plugin zero_ini zero_list folder_ini; do
    local dir="$work/$what" ini list
    make_folder "$dir" "Split3x3" "$ini_base" "$sound"
    ini="$dir/OrvaneMovieScreenSaver.ini" list="$dir/OrvaneMovieScreenSaver.mflst"
    case $what in
      fifo_ini) rm "$ini" && mkfifo "$ini" ;;
      fifo_list) rm "$list" && mkfifo "$list" ;;
      fifo_plugin) mkfifo "$dir/ovfx/Fifo.so" ;;
      zero_ini) ln -sf /dev/zero "$ini" ;;
      zero_list) ln -sf /dev/zero "$list" ;;
      folder_ini) rm "$ini" && mkdir "$ini" ;;
    esac
    start "$dir" /x
    wait_exit "$started"
    [ "$code" = running ] && kill -9 "$started"
    check_clean_exit "$dir" "$code" "$what: /x"
  done
  # The saver with /dev/zero or a FIFO as its INI file plays its list and ends on a key; the
  # resume point is not stored there, and nothing is put in their place.
  for what in zero_ini fifo_ini; do
    local dir="$work/$what"
    start "$dir" /s
    play_then_key "$dir" "$what: /s"
  done
  [ -L "$work/zero_ini/OrvaneMovieScreenSaver.ini" ] && [ -c /dev/zero ] && ok "the link to /dev/zero is kept" ||
    fail "the link to /dev/zero was replaced"
  [ -p "$work/fifo_ini/OrvaneMovieScreenSaver.ini" ] && ok "the FIFO is kept" || fail "the FIFO was replaced"
}

case_linked_files() {
  # An INI file that is a symbolic link (relative, as dotfile managers make them): the file it
  # points to gets the resume point, with its permissions, and the link stays.
  local dir="$work/linked" dots="$work/dotfiles"
  make_folder "$dir" "Split3x3" "$ini_base" "$sound"
  mkdir -p "$dots"
  mv "$dir/OrvaneMovieScreenSaver.ini" "$dots/saver.ini"
  chmod 600 "$dots/saver.ini"
  ln -s ../dotfiles/saver.ini "$dir/OrvaneMovieScreenSaver.ini"
  start "$dir" /s
  play_then_key "$dir" "linked INI"
  [ "$(readlink "$dir/OrvaneMovieScreenSaver.ini")" = ../dotfiles/saver.ini ] && ok "the link stays" ||
    fail "the link was replaced"
  grep -qx "CurrentFileName=$sound" "$dots/saver.ini" && ok "the linked file holds the resume point" ||
    { fail "the linked file lacks the resume point"; cat "$dots/saver.ini"; }
  [ "$(stat -c %a "$dots/saver.ini")" = 600 ] && ok "the linked file keeps its permissions" ||
    fail "permissions $(stat -c %a "$dots/saver.ini")"
  [ "$(ls -A "$dots" | wc -l)" = 1 ] && ok "nothing left beside the linked file" || fail "left: $(ls -A "$dots")"
}

case_large_ini() {
  # An INI file of 250,000 lines is read once at the start and once for the write at the end
  # (not once per key), and every line is kept.
  local dir="$work/large"
  make_folder "$dir" "Split3x3 Split8x8" "$ini_base" "$sound"
  { printf '%s\n[Notes]\n' "$ini_base"; seq -f 'note%.0f=a line of a large INI file' 250000; } \
    >"$dir/OrvaneMovieScreenSaver.ini"
  inotifywait -m -e open --format '%e %f' "$dir" >"$work/opens" 2>"$work/opens.err" &
  local watcher=$!
  pids+=("$watcher")
  for _ in $(seq 100); do grep -q 'Watches established' "$work/opens.err" && break; sleep 0.05; done
  start "$dir" /s
  play_then_key "$dir" "large INI"
  sleep 0.2
  kill "$watcher"
  local opens
  opens=$(grep -cx 'OPEN OrvaneMovieScreenSaver.ini' "$work/opens")
  [ "$opens" = 2 ] && ok "the INI file opened twice (start, end)" || fail "the INI file opened $opens times"
  [ "$(grep -c '^note' "$dir/OrvaneMovieScreenSaver.ini")" = 250000 ] && ok "every line kept" || fail "lines lost"
  [ "$(ini_get "$dir" CurrentFileName)" = "$sound" ] && ok "resume point stored" || fail "no resume point"
}

case_stale_temporaries() {
  # A writer killed before its rename leaves its temporary file; the next write removes such
  # files of that file when they are old, and nothing else: the user's own files beside the INI
  # file (a backup, whatever its name) stay, however old.
  local dir="$work/stale"
  make_folder "$dir" "Split3x3" "$ini_base" "$sound"
  local stale="$dir/.OrvaneMovieScreenSaver.ini.ov-write~Ab12Cd" fresh="$dir/.OrvaneMovieScreenSaver.ini.ov-write~Ef34Gh"
  local list="$dir/.OrvaneMovieScreenSaver.mflst.ov-write~Ij56Kl" mine
  echo partial >"$stale"
  echo partial >"$fresh"
  echo partial >"$list"
  local -a own=(.OrvaneMovieScreenSaver.ini.notours .OrvaneMovieScreenSaver.ini.backup .OrvaneMovieScreenSaver.ini.before
    .OrvaneMovieScreenSaver.mflst.backup .OrvaneMovieScreenSaver.ini.Ab12Cd)
  for mine in "${own[@]}"; do cp "$dir/OrvaneMovieScreenSaver.ini" "$dir/$mine"; done
  (cd "$dir" && touch -d '-1 hour' "$stale" "$list" "${own[@]}")
  start "$dir" /s
  play_then_key "$dir" "stale temporaries"
  [ ! -e "$stale" ] && ok "the old temporary file is gone" || fail "the old temporary file is left"
  [ -e "$fresh" ] && ok "a recent one (a writer at work) stays" || fail "a recent temporary file was removed"
  [ -e "$list" ] && ok "the list's stays (only the INI file was written)" || fail "a file not of this write was removed"
  for mine in "${own[@]}"; do
    [ -e "$dir/$mine" ] && ok "the user's $mine stays" || fail "the user's $mine was removed"
  done
  [ "$(ini_get "$dir" CurrentFileName)" = "$sound" ] && ok "resume point stored" || fail "no resume point"
}

case_no_files_made() {
  # The installed program's folder, read-only (which root is not held by), and no config
  # folder yet: /x and /p make nothing; the saver makes the user's folder, seeded from beside
  # the program, and stores its resume point there, never beside the program.
  local dir="$work/prefix/lib/orvane-movie-screen-saver" config="$work/config"
  make_folder "$dir" "Split3x3" "$ini_base" "$sound"
  chmod a-w "$dir"
  local before
  before=$(ls -lA --time-style=full-iso "$dir" | md5sum)
  XDG_CONFIG_HOME=$config start "$dir" /x
  wait_exit "$started"
  check_clean_exit "$dir" "$code" "/x"
  [ ! -e "$config" ] && ok "/x makes no config folder" || fail "/x made $(find "$config")"

  coproc HOST { "$OV_HOST_WINDOW" 320 240; }
  local host_id
  read -r host_id <&"${HOST[0]}"
  XDG_CONFIG_HOME=$config start "$dir" /p "$host_id"
  local pid=$started
  sleep 2
  kill "$HOST_PID" 2>/dev/null
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "/p"
  [ ! -e "$config" ] && ok "/p makes no config folder" || fail "/p made $(find "$config")"

  XDG_CONFIG_HOME=$config start "$dir" /s
  play_then_key "$dir" "/s"
  local own="$config/orvane-movie-screen-saver/OrvaneMovieScreenSaver.ini"
  grep -qx "CurrentFileName=$sound" "$own" && grep -qx "Shuffle=0" "$own" &&
    ok "the saver stores in the user's folder, seeded from beside the program" || fail "the user's INI: $(cat "$own" 2>&1)"
  [ "$(ls -lA --time-style=full-iso "$dir" | md5sum)" = "$before" ] && ok "nothing changed beside the program" ||
    fail "beside the program: $(ls -A "$dir")"
  chmod u+w "$dir"
}

case_names_any_script() {
  # A list in UTF-8 (byte-order mark) naming a movie in several scripts, with a byte that is
  # not UTF-8: it plays, and CurrentFileName holds the very bytes of the name.
  local dir="$work/names" name
  name=$(printf '%s/Caf\xc3\xa9 \xed\x95\x9c\xea\xb5\xad \xf0\x9f\x8e\xac \xe6\x97\xa5\xe6\x9c\xac \xff.mp4' "$work")
  cp "$sound" "$name"
  make_folder "$dir" "Split3x3" "$ini_base"
  printf '\xef\xbb\xbf#Movie File List\n%s\n' "$name" >"$dir/OrvaneMovieScreenSaver.mflst"
  start "$dir" /s
  play_then_key "$dir" "UTF-8 list"
  [ "$(LC_ALL=C ini_get "$dir" CurrentFileName)" = "$name" ] && ok "CurrentFileName holds the name's bytes" ||
    fail "CurrentFileName=$(LC_ALL=C ini_get "$dir" CurrentFileName | od -c | head -3)"

  # A list written before, in Shift-JIS without a mark, still loads.
  dir="$work/old_list"
  name="$work/$(printf '\xe5\x8b\x95\xe7\x94\xbb').mp4"  # 動画
  cp "$sound" "$name"
  make_folder "$dir" "Split3x3" "$ini_base"
  printf '#Movie File List\n%s/\x93\xae\x89\xe6.mp4\n' "$work" >"$dir/OrvaneMovieScreenSaver.mflst"
  start "$dir" /s
  play_then_key "$dir" "Shift-JIS list"
  [ "$(ini_get "$dir" CurrentFileName)" = "$name" ] && ok "a Shift-JIS list plays" ||
    fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
}
