#!/usr/bin/env bash
# End-to-end cases of the screen saver. Each case copies the real program with its ovfx/
# into a temporary folder, writes the INI file and the movie list, runs the program under the
# session's X server (DISPLAY), sends real input with xdotool, reads the screen with
# ImageMagick and reads the INI file afterwards. The helpers shared with the other end-to-end
# scripts are in lib.sh.
#   e2e.sh <case>   with OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR, OV_HOST_WINDOW, OV_SHOT_DIR set
set -uo pipefail

case_name=${1:?case}
: "${DISPLAY:?the tests need an X server}"
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/ov-e2e.XXXXXX)
remove_at_exit "$work"
hold_x_connection

blue="$OV_CLIP_DIR/solid_color.mp4"    # every pixel RGB 48 96 192, 2 s
pattern="$OV_CLIP_DIR/h264_silent.mp4" # test pattern, 2 s
sound="$OV_CLIP_DIR/h264_sound.mp4"    # test pattern with sound, 3 s
broken="$OV_CLIP_DIR/text.mp4"         # not a movie

# A program folder: the program, ovfx/ with the named plug-ins, the movie list, the INI file.
#   make_folder <dir> "<plugins>" <ini text> <movie>...
make_folder() {
  local dir=$1 plugins=$2 ini=$3
  shift 3
  mkdir -p "$dir/ovfx"
  cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
  for p in $plugins; do cp "$OV_PLUGIN_DIR/$p.so" "$dir/ovfx/"; done
  { echo "#Movie File List"; for m in "$@"; do echo "$m"; done; } >"$dir/OrvaneMovieScreenSaver.mflst"
  printf '%s\n' "$ini" >"$dir/OrvaneMovieScreenSaver.ini"
}

# Started as a script without a login session would start it: no XDG_RUNTIME_DIR.
start() {
  local dir=$1
  shift
  env -u XDG_RUNTIME_DIR "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" "$@" >"$dir.stdout" 2>"$dir.stderr" &
  started=$!
  pids+=("$started")
}

check_clean_exit() {
  local dir=$1 code=$2 what=$3
  [ "$code" = 0 ] && ok "$what: exit code 0" || fail "$what: exit code $code"
  if sanitizer_report "$dir.stderr"; then
    fail "$what: sanitizer report"
    head -40 "$dir.stderr"
  fi
}

# Percent of the screen (shrunk to 64 x 36) near the blue clip's colour, and percent not black.
screen_profile() {
  screen_pixels "" 64x36 | awk '{ n++; if ($1+$2+$3 > 60) lit++;
      if ($1 > 20 && $1 < 80 && $2 > 66 && $2 < 126 && $3 > 160) b++ }
    END { printf "%d %d\n", 100*b/n, 100*lit/n }'
}
# Waits (bounded) until the screen shows: blue | pattern | lit | black.
wait_screen() {
  local want=$1 rounds=${2:-150} profile b lit
  for _ in $(seq "$rounds"); do
    read -r b lit <<<"$(screen_profile)"
    case $want in
      blue) [ "$b" -ge 5 ] && return 0 ;;
      pattern) [ "$lit" -ge 5 ] && [ "$b" -lt 1 ] && return 0 ;;
      lit) [ "$lit" -ge 5 ] && return 0 ;;
      black) [ "$lit" -lt 1 ] && return 0 ;;
    esac
    sleep 0.1
  done
  return 1
}

# White pixels of a screen area, per thousand.
white_in() { screen_pixels "$1" | share_where 1000 '$1 > 200 && $2 > 200 && $3 > 200'; }

# Waits (bounded) for white text at the top of the screen; false when none came.
wait_top_text() {
  for _ in $(seq 100); do
    [ "$(white_in 1920x60+0+0)" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}

ini_base='[Ver1]
Continue=0
Shuffle=0
Mute=1
PixelPerSec=0'

case_saver_input() {
  # Each way of the user closes the saver; the resume point is stored.
  for closer in move key button altf4; do
    local dir="$work/$closer"
    make_folder "$dir" "Split3x3 Split8x8" "$ini_base" "$sound"
    start "$dir" /s
    local pid=$started
    wait_screen lit || fail "$closer: no movie on the screen"
    local geometry
    geometry=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 | xargs -r xwininfo -id | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
    [ "$geometry" = "1920x1080" ] || [ "$closer" != move ] || fail "saver window is $geometry, not the screen"
    case $closer in
      move)
        # The pointer rests where it was: the report at the window's appearance is the first.
        sleep 0.5
        kill -0 "$pid" 2>/dev/null && ok "the first pointer report does not close" || fail "closed without a move"
        xdotool mousemove_relative 1 0 ;;
      key) xdotool key a ;;
      button) xdotool click 1 ;;
      altf4) xdotool key alt+F4 ;;
    esac
    local code
    wait_exit "$pid"
    check_clean_exit "$dir" "$code" "$closer"
    [ ! -s "$dir.stderr" ] && ok "$closer: nothing on stderr" || { fail "$closer: on stderr:"; head -20 "$dir.stderr"; }
    [ "$(ini_get "$dir" CurrentFileName)" = "$sound" ] && ok "$closer: CurrentFileName" || fail "$closer: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
    local pos
    pos=$(ini_get "$dir" Pos)
    [ -n "$pos" ] && [ "$pos" -gt 0 ] && [ "$pos" -le 30000000 ] && ok "$closer: Pos $pos" || fail "$closer: Pos '$pos'"
  done
}

case_saver_sequence() {
  # Blue clip, a broken entry, the pattern clip: the end of the first opens the pattern, the
  # broken one is skipped; the 8 x 8 method's screenshot is kept for a person to look at. The
  # pattern clip is listed twice so that it is still the one playing after the screenshot on a
  # slow machine (it lasts 2 s).
  local dir="$work/seq"
  make_folder "$dir" "Split8x8" "$ini_base" "$blue" "$broken" "$pattern" "$pattern"
  start "$dir" /s
  local pid=$started
  wait_screen blue && ok "the blue clip's pixels fill the grid" || fail "the blue clip is not shown"
  if wait_screen pattern 300; then
    ok "after its end the next playable clip plays"
    mkdir -p "$OV_SHOT_DIR"
    import -window root "$OV_SHOT_DIR/saver_8x8.png" && ok "screenshot $OV_SHOT_DIR/saver_8x8.png"
  else
    fail "no next clip"
  fi
  xdotool key space
  local code
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "sequence"
  [ "$(ini_get "$dir" CurrentFileName)" = "$pattern" ] && ok "the pattern clip is the resume point" || fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"

  # The next display method with the next clip: with both methods and two clips, the
  # screen's profile of the same blue clip changes between the first and second showing.
  dir="$work/methods"
  make_folder "$dir" "Split3x3 Split8x8" "$ini_base" "$blue" "$blue"
  start "$dir" /s
  pid=$started
  wait_screen blue || fail "no first blue clip"
  local first second
  first=$(screen_profile | cut -d' ' -f1)
  for _ in $(seq 60); do
    sleep 0.1
    second=$(screen_profile | cut -d' ' -f1)
    [ "$second" != "$first" ] && [ "$second" -ge 5 ] && break
  done
  [ "$second" != "$first" ] && ok "second clip uses another method ($first% / $second%)" || fail "same method twice ($first%)"
  xdotool key space
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "methods"
}

case_resume() {
  local dir="$work/resume"
  # Long enough to still play, past the stored 2 s, when the screen has been read on a busy
  # machine.
  local sound="$work/pattern_sound_6s.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=30:duration=6 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$sound"
  make_folder "$dir" "Split3x3" "[Ver1]
Continue=1
Shuffle=0
PixelPerSec=0
CurrentFileName=$sound
Pos=20000000" "$blue" "$sound"
  start "$dir" /s
  local pid=$started
  wait_screen pattern || fail "the stored movie is not the one shown"
  xdotool key space
  local code
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "resume"
  local pos
  pos=$(ini_get "$dir" Pos)
  [ "$(ini_get "$dir" CurrentFileName)" = "$sound" ] && ok "resumed the stored movie" || fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
  [ -n "$pos" ] && [ "$pos" -ge 20000000 ] && ok "resumed at the stored position (Pos $pos)" || fail "Pos '$pos' is before the stored 2 s"
}

case_early_input() {
  # A key pressed as soon as the saver's window is on the screen, while it is still starting,
  # closes it; the movie it was starting and a sane position are stored: a resumed movie keeps
  # at least its stored position, a fresh start stores one inside the movie.
  local name continue pos_min
  for name in resumed fresh; do
    local dir="$work/early_$name"
    case $name in
      resumed) continue=1 pos_min=20000000 ;;
      fresh) continue=0 pos_min=0 ;;
    esac
    make_folder "$dir" "Split3x3" "[Ver1]
Continue=$continue
Shuffle=0
Mute=1
PixelPerSec=0
CurrentFileName=$sound
Pos=20000000" "$sound" "$blue"
    start "$dir" /s
    local pid=$started window=""
    for _ in $(seq 500); do
      window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
      [ -n "$window" ] && break
      sleep 0.01
    done
    [ -n "$window" ] || { fail "$name: no saver window"; head -5 "$dir.stderr"; }
    xdotool key a
    local code
    wait_exit "$pid"
    [ "$code" = running ] && { fail "$name: a key during start-up did not close the saver"; kill "$pid"; continue; }
    check_clean_exit "$dir" "$code" "$name"
    [ "$(ini_get "$dir" CurrentFileName)" = "$sound" ] && ok "$name: CurrentFileName" ||
      fail "$name: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
    local pos
    pos=$(ini_get "$dir" Pos)
    [ -n "$pos" ] && [ "$pos" -ge "$pos_min" ] && [ "$pos" -le 30000000 ] && ok "$name: Pos $pos" ||
      fail "$name: Pos '$pos' (at least $pos_min)"
  done
}

case_status_texts() {
  # Empty list, no plug-ins, nothing playable: each shows its own text, white on black.
  local name plugins movies shots=()
  for name in empty noplugins unplayable; do
    local dir="$work/$name"
    case $name in
      empty) make_folder "$dir" "Split3x3" "$ini_base" ;;
      noplugins) make_folder "$dir" "" "$ini_base" "$blue" ;;
      unplayable) make_folder "$dir" "Split3x3" "$ini_base
CurrentFileName=$blue
Pos=123" "$broken" "$OV_CLIP_DIR/missing.mp4" ;;
    esac
    start "$dir" /s
    local pid=$started
    wait_top_text && ok "$name: white text at the top" || fail "$name: no text"
    [ "$(white_in 1920x900+0+180)" = 0 ] && ok "$name: black below" || fail "$name: not black below the text"
    import -window root -crop 1920x60+0+0 +repage "$work/$name.png"
    shots+=("$work/$name.png")
    xdotool key space
    local code
    wait_exit "$pid"
    check_clean_exit "$dir" "$code" "$name"
    # No movie opened: the stored resume point stays.
    if [ "$name" = unplayable ]; then
      [ "$(ini_get "$dir" CurrentFileName)" = "$blue" ] && ok "unplayable: CurrentFileName kept" || fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
      [ "$(ini_get "$dir" Pos)" = 123 ] && ok "unplayable: Pos kept" || fail "Pos=$(ini_get "$dir" Pos)"
    fi
  done
  [ "$(compare -metric AE "${shots[0]}" "${shots[1]}" null: 2>&1)" != 0 ] && [ "$(compare -metric AE "${shots[1]}" "${shots[2]}" null: 2>&1)" != 0 ] &&
    [ "$(compare -metric AE "${shots[0]}" "${shots[2]}" null: 2>&1)" != 0 ] && ok "three different texts" || fail "status texts not distinct"
}

case_preview() {
  local dir="$work/preview"
  make_folder "$dir" "Split3x3" "$ini_base
CurrentFileName=$blue
Pos=777" "$blue"
  local before
  before=$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")
  coproc HOST { "$OV_HOST_WINDOW" 320 240; }
  local host_id
  read -r host_id <&"${HOST[0]}"
  start "$dir" /p "$host_id"
  local pid=$started white=0
  for _ in $(seq 100); do
    white=$(white_in 320x240+100+100)
    [ "$white" -gt 0 ] && break
    sleep 0.1
  done
  [ "$white" -gt 0 ] && ok "preview text inside the host window" || fail "no preview text"
  # Black fill over the host's grey: the preview covers the whole host window.
  local corner
  corner=$(import -window root -crop 1x1+415+335 -depth 8 txt:- 2>/dev/null | tail -1)
  [[ $corner == *"(0,0,0)"* ]] && ok "black fills the host" || fail "host corner $corner"
  kill -0 "$pid" 2>/dev/null && ok "the preview runs while its host is there" || fail "preview ended early"
  # The host going ends the preview.
  kill "$HOST_PID" 2>/dev/null
  local code
  wait_exit "$pid"
  [ "$code" = running ] && { fail "preview outlived its host"; kill "$pid"; } || check_clean_exit "$dir" "$code" "preview"
  [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")" = "$before" ] && ok "INI untouched" || fail "INI written"

  # A preview whose host is missing, not a number or not a window ends at once.
  for args in "/p" "/p abc" "/p 4660"; do
    start "$dir" $args
    wait_exit "$started"
    check_clean_exit "$dir" "$code" "$args"
  done
}

case_quiet_log() {
  # A broken file, Motion JPEG through swscale and a good clip: FFmpeg has things to say
  # about each, and a normal run prints none of it. OV_FFMPEG_LOG lets it speak.
  local dir="$work/quiet"
  make_folder "$dir" "Split3x3" "$ini_base" "$OV_CLIP_DIR/truncated.mp4" "$OV_CLIP_DIR/mjpeg.avi" "$pattern"
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  local level
  for level in "" warning; do
    XDG_RUNTIME_DIR="$work/runtime" OV_FFMPEG_LOG=$level start "$dir" /s
    local pid=$started
    wait_screen pattern 300 || fail "log '$level': the clip after Motion JPEG is not shown"
    xdotool key space
    local code
    wait_exit "$pid"
    check_clean_exit "$dir" "$code" "log '$level'"
    if [ -z "$level" ]; then
      [ ! -s "$dir.stderr" ] && ok "nothing on stderr" || { fail "stderr:"; head -20 "$dir.stderr"; }
    else
      grep -q "moov atom not found" "$dir.stderr" && ok "OV_FFMPEG_LOG=$level shows FFmpeg's messages" ||
        fail "OV_FFMPEG_LOG=$level: $(head -5 "$dir.stderr")"
    fi
  done
}

case_no_mode() {
  local dir="$work/x"
  make_folder "$dir" "Split3x3 Split8x8" "$ini_base" "$blue"
  local before
  before=$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")
  start "$dir" /x
  local code
  wait_exit "$started"
  check_clean_exit "$dir" "$code" "/x"
  [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")" = "$before" ] && ok "/x writes nothing" || fail "/x wrote the INI"
  [ "$(ls "$dir" | wc -l)" = 4 ] && ok "/x leaves no new file" || fail "/x made files: $(ls "$dir")"

  # Without an X server the program says so and ends with code 1, writing nothing.
  DISPLAY= start "$dir" /s
  wait_exit "$started"
  [ "$code" = 1 ] && ok "no display: exit code 1" || fail "no display: exit code $code"
  grep -q "cannot open the X display" "$dir.stderr" && ok "no display: message" || fail "no display: no message"
  [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")" = "$before" ] && ok "no display: INI untouched" \
    || fail "no display: INI written"
}

source "$(dirname "$0")/hosted.sh"
source "$(dirname "$0")/files.sh"

# CPU time of a process in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
# Milliseconds from now until the process shows no window any more (bounded): the time the
# user waits, without the exit work after it (a leak checker's, in a sanitizer build).
window_gone_ms() {
  local t0
  t0=$(now_ms)
  for _ in $(seq 400); do
    [ -z "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)" ] && break
    sleep 0.005
  done
  echo $(( $(now_ms) - t0 ))
}
# Presses a key: the saver's window must go within 1.5 s and the program end cleanly. $3 names
# the case in the messages.
close_by_key() {
  local pid=$1 dir=$2 what=$3 closed
  xdotool key space
  closed=$(window_gone_ms "$pid")
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "$what"
  echo "$what: closed $closed ms after the key"
  [ "$closed" -le 1500 ] && ok "$what: closes soon after the key" || fail "$what: closed $closed ms after the key"
}
# Waits (bounded) until the process shows a window on the screen.
wait_window() {
  for _ in $(seq 200); do
    [ -n "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)" ] && return 0
    sleep 0.05
  done
  return 1
}

case_start_under_load() {
  # Starts with both cores busy: Qt's connection to the X server never fails, so no start
  # aborts; every run closes on a key with exit code 0.
  local busy=() i
  yes >/dev/null & busy+=($!)
  yes >/dev/null & busy+=($!)
  pids+=("${busy[@]}")
  local dir="$work/load" aborted=0
  for i in $(seq 30); do
    if [ $((i % 3)) = 0 ]; then
      make_folder "$dir" "Split3x3" "$ini_base" "$blue"
    else
      make_folder "$dir" "Split3x3" "$ini_base"
    fi
    start "$dir" /s
    local pid=$started code
    wait_window "$pid" || fail "start $i: no window"
    xdotool key space
    wait_exit "$pid"
    if [ "$code" != 0 ]; then
      aborted=$((aborted + 1))
      fail "start $i: exit code $code: $(head -3 "$dir.stderr")"
    fi
  done
  kill "${busy[@]}" 2>/dev/null
  [ "$aborted" = 0 ] && ok "30 starts under load, none aborted"
}

case_skip_missing() {
  # Thousands of entries that cannot be opened ahead of a good movie.
  local dir="$work/skip" n=20000 i
  local list=()
  for i in $(seq $n); do list+=("$work/gone/missing$i.mp4"); done
  make_folder "$dir" "Split3x3" "$ini_base
CurrentFileName=$blue
Pos=555" "${list[@]}" "$blue"
  local t0 first
  t0=$(now_ms)
  start "$dir" /s
  local pid=$started code
  if wait_screen blue 300; then
    first=$(( $(now_ms) - t0 ))
    # (how long depends on the machine: printed, not judged)
    ok "first good movie after $n missing entries on the screen after $first ms"
  else
    fail "the good movie after $n missing entries is not shown"
  fi
  xdotool key space
  wait_exit "$pid"
  check_clean_exit "$dir" "$code" "skip to the good movie"

  # A key pressed while the entries are being skipped ends the saver at once; before any movie
  # opened the stored resume point stays as it was, and so does the rest of the INI file.
  n=2000
  list=()
  for i in $(seq $n); do list+=("$broken"); done
  make_folder "$dir" "Split3x3" "$ini_base
CurrentFileName=$blue
Pos=555" "${list[@]}" "$blue"
  start "$dir" /s
  pid=$started
  wait_window "$pid" || fail "no saver window"
  close_by_key "$pid" "$dir" "key during the skipping"
  [ "$(ini_get "$dir" CurrentFileName)" = "$blue" ] && ok "CurrentFileName kept" || fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
  [ "$(ini_get "$dir" Pos)" = 555 ] && ok "Pos kept" || fail "Pos=$(ini_get "$dir" Pos)"
  [ "$(ini_get "$dir" PixelPerSec)" = 0 ] && [ "$(ini_get "$dir" Mute)" = 1 ] && [ "$(ini_get "$dir" Continue)" = 0 ] &&
    [ "$(grep -c '^\[Ver1\]' "$dir/OrvaneMovieScreenSaver.ini")" = 1 ] && ok "the other settings kept" ||
    { fail "INI changed:"; cat "$dir/OrvaneMovieScreenSaver.ini"; }
}

case_ends_at_once() {
  # Lists whose movies end at once: the saver moves on without spinning, and the first key
  # ends it with the resume point stored.
  local clips="$work/clips" i
  mkdir -p "$clips"
  local ff=(ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi)
  "${ff[@]}" -i color=c=0x3060C0:size=160x120:rate=25 -frames:v 1 -c:v libx264 -pix_fmt yuv420p "$clips/one_frame.mp4"
  "${ff[@]}" -i color=c=0x3060C0:size=160x120 -frames:v 1 "$clips/still.png"
  for i in $(seq 10); do
    "${ff[@]}" -i color=c=0x3060C0:size=160x120:rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p "$clips/short$i.mp4"
  done
  local name
  for name in one_frame png short; do
    local dir="$work/$name" movies=()
    case $name in
      one_frame) movies=("$clips/one_frame.mp4") ;;
      png) movies=("$clips/still.png") ;;
      short) for i in $(seq 10); do movies+=("$clips/short$i.mp4"); done ;;
    esac
    make_folder "$dir" "Split3x3" "$ini_base" "${movies[@]}"
    start "$dir" /s
    local pid=$started code
    wait_screen blue || fail "$name: nothing shown"
    sleep 1
    # CPU over two seconds, as a sanity bound: far below a core.
    local t0 c0 t1 c1 percent
    t0=$(now_ms); c0=$(cpu_ticks "$pid")
    sleep 2
    t1=$(now_ms); c1=$(cpu_ticks "$pid")
    percent=$(( (c1 - c0) * 1000 * 100 / $(getconf CLK_TCK) / (t1 - t0) ))
    echo "$name: $percent% of a core"
    [ "$percent" -le 50 ] && ok "$name: the saver does not spin" || fail "$name: $percent% of a core"
    close_by_key "$pid" "$dir" "$name"
    local stored
    stored=$(ini_get "$dir" CurrentFileName)
    [[ " ${movies[*]} " == *" $stored "* ]] && ok "$name: resume point stored" || fail "$name: CurrentFileName=$stored"
    [ -n "$(ini_get "$dir" Pos)" ] && ok "$name: Pos stored" || fail "$name: no Pos"
  done
}

case_frozen_sound_server() {
  # A sound server that stops answering (a PulseAudio stopped after its start) costs neither
  # the picture nor the input: with sound and muted, the movie is shown and a key ends it.
  local sock="$work/frozen-pulse/native"
  mkdir -p "$work/frozen-pulse"
  PULSE_RUNTIME_PATH="$work/frozen-pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --load="module-native-protocol-unix auth-anonymous=1 socket=$sock" \
    --load="module-null-sink sink_name=frozen" >/dev/null 2>&1 &
  local server=$!
  pids+=("$server")
  for _ in $(seq 50); do PULSE_SERVER="unix:$sock" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  PULSE_SERVER="unix:$sock" pactl info >/dev/null 2>&1 || { fail "no sound server to freeze"; return; }
  kill -STOP "$server"
  local mute
  for mute in 0 1; do
    local dir="$work/frozen$mute" t0 first
    make_folder "$dir" "Split3x3" "[Ver1]
Continue=0
Shuffle=0
Mute=$mute
PixelPerSec=0" "$sound" "$blue"
    t0=$(now_ms)
    PULSE_SERVER="unix:$sock" start "$dir" /s
    local pid=$started
    if wait_screen lit 100; then
      first=$(( $(now_ms) - t0 ))
      echo "Mute=$mute: first frame $first ms after the start"
      ok "Mute=$mute: the movie is shown"
    else
      fail "Mute=$mute: nothing shown with a frozen sound server"
    fi
    close_by_key "$pid" "$dir" "frozen sound server, Mute=$mute"
  done
  kill -CONT "$server"
}

case_huge_frames() {
  # 8192 x 8192 pictures, whose decoding takes long: a key while the movie plays ends the saver
  # soon (the decoder is not waited for); a key while it is being opened ends it too, without
  # waiting for the opening.
  local clip
  for clip in huge_h264.mp4 huge_hevc.mp4; do
    local dir="$work/${clip%.mp4}" t0 ended
    make_folder "$dir" "Split3x3" "$ini_base" "$OV_CLIP_DIR/$clip"
    start "$dir" /s
    local pid=$started
    wait_screen lit 300 || fail "$clip: nothing shown"
    t0=$(now_ms)
    close_by_key "$pid" "$dir" "$clip while playing"
    ended=$(( $(now_ms) - t0 ))
    echo "$clip: the process ended within $ended ms of the key"

    # The opening is given up: the movie never played, so the stored resume point stays.
    printf '%s\n' "$ini_base" >"$dir/OrvaneMovieScreenSaver.ini"
    start "$dir" /s
    pid=$started
    wait_window "$pid" || fail "$clip: no saver window"
    t0=$(now_ms)
    xdotool key space
    echo "$clip: a key during the opening: the window went $(window_gone_ms "$pid") ms after it"
    wait_exit "$pid"
    [ "$code" = 0 ] && ok "$clip: a key during the opening ends the saver" || fail "$clip: exit code $code"
    echo "$clip: a key during the opening: the process ended $(( $(now_ms) - t0 )) ms after it"
    [ -z "$(ini_get "$dir" CurrentFileName)" ] && ok "$clip: the opening was given up, nothing stored" ||
      fail "$clip: stored $(ini_get "$dir" CurrentFileName) at $(ini_get "$dir" Pos): the opening went on"
  done
}

case_x_server_gone() {
  # The X server ending under a playing saver ends it with status 1, not with a crash: the
  # renderer's connection and Qt's notice it at about the same time. Several rounds, as the
  # two used to race.
  local round
  for round in 1 2 3 4 5; do
    local dir="$work/gone$round" displayfd="$work/gone$round.display"
    make_folder "$dir" "Split3x3" "$ini_base" "$pattern"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp +extension GLX 3>"$displayfd" >/dev/null 2>&1 &
    local xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 100); do [ -s "$displayfd" ] && break; sleep 0.05; done
    local display=":$(cat "$displayfd")"
    DISPLAY=$display start "$dir" /s
    local pid=$started code
    DISPLAY=$display wait_screen pattern 100 || fail "round $round: nothing shown"
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
    wait_exit "$pid"
    if [ "$code" = 1 ]; then ok "round $round: exit code 1"; else fail "round $round: exit code $code"; tail -5 "$dir.stderr"; fi
  done
}

# Percent of the shrunk screen that is red and that is green: "red green".
red_green() {
  screen_pixels "" 96x54 | awk '{ n++; if ($1 > 160 && $2 < 80 && $3 < 80) r++; if ($2 > 160 && $1 < 80 && $3 < 80) g++ }
    END { printf "%d %d\n", 100*r/n, 100*g/n }'
}

case_close_while_skipping() {
  # "Continue" on, the list [A, many missing entries, B]: a key while the entries after A are
  # skipped stores A at its end, and the next start goes on after A instead of playing it
  # again. A is red, then blue for its last second: its start is never seen again.
  # B is green and long, so that it is still on show when the sampling, slow on a busy
  # machine, has seen it and the key comes.
  local clip="$work/red_then_blue.mp4" green="$work/green.mp4" n=100000
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:size=160x120:rate=25:duration=1 \
    -f lavfi -i color=c=0x3060C0:size=160x120:rate=25:duration=1 -filter_complex '[0][1]concat=n=2:v=1:a=0' \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=0x00C000:size=160x120:rate=25:duration=60 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$green"
  local dir="$work/close_skipping"
  make_folder "$dir" "Split3x3" "[Ver1]
Continue=1
Shuffle=0
Mute=1
PixelPerSec=0"
  { echo "#Movie File List"; echo "$clip"; seq -f "$work/gone/missing%.0f.mp4" "$n"; echo "$green"; } \
    >"$dir/OrvaneMovieScreenSaver.mflst"
  start "$dir" /s
  local pid=$started code
  wait_screen blue 300 || fail "A's last second is not shown"
  # A ends a second after its blue part shows; the skipping then takes many seconds.
  sleep 2
  close_by_key "$pid" "$dir" "key during the skipping after A"
  local pos
  pos=$(ini_get "$dir" Pos)
  [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "A is the resume point" ||
    fail "CurrentFileName=$(ini_get "$dir" CurrentFileName) (the key came after the skipping?)"
  [ -n "$pos" ] && [ "$pos" -ge 18000000 ] && [ "$pos" -le 22000000 ] && ok "at A's end (Pos $pos)" ||
    fail "Pos '$pos' is not A's end"

  # The next start: A's last frame, then B after the skipping; A's red start never shows.
  start "$dir" /s
  pid=$started
  wait_window "$pid" || fail "no saver window in the second run"
  local red=0 reached="" r g t0 deadline
  t0=$(now_ms)
  deadline=$((t0 + 150000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    read -r r g <<<"$(red_green)"
    [ "$r" -ge 30 ] && red=1
    if [ "$g" -ge 30 ]; then
      reached=1
      break
    fi
    sleep 0.1
  done
  [ "$red" = 0 ] && ok "A does not play again from its start" || fail "A played again from its start"
  [ -n "$reached" ] && ok "B plays after A, $(($(now_ms) - t0)) ms after the window showed" || fail "B is not shown"
  close_by_key "$pid" "$dir" "second run"
  [ "$(ini_get "$dir" CurrentFileName)" = "$green" ] && ok "B is the resume point" ||
    fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
}

case_nothing_playable() {
  # The stored movie and the rest of the list are away (a drive not mounted): the saver says
  # that nothing can be played, also after a long pass over 20,000 entries, and a key leaves
  # the stored resume point for when the drive is back: the INI file is not written.
  local away="$work/media/away/film.mp4" name reference="$work/nothing_playable.png"
  for name in three many; do
    local dir="$work/nothing_$name"
    make_folder "$dir" "Split3x3" "[Ver1]
Continue=1
Shuffle=0
Mute=1
PixelPerSec=0
CurrentFileName=$away
Pos=600000000" "$away" "$broken" "$OV_CLIP_DIR/missing.mp4"
    [ "$name" = many ] &&
      { echo "#Movie File List"; echo "$away"; seq -f "$work/media/away/missing%.0f.mp4" 20000; } \
        >"$dir/OrvaneMovieScreenSaver.mflst"
    local before
    before=$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")
    start "$dir" /s
    local pid=$started code
    wait_window "$pid" || fail "$name: no saver window"
    if [ "$name" = three ]; then
      # The pass ends before the window is first painted: this is the text.
      wait_top_text && ok "three: a text" || fail "three: no text"
      sleep 0.5
      import -window root -crop 1920x60+0+0 +repage "$reference"
    else
      # The title shows while the entries are tried; then the same text as with three.
      local same="" deadline=$(($(now_ms) + 90000))
      while [ "$(now_ms)" -lt "$deadline" ]; do
        import -window root -crop 1920x60+0+0 +repage "$work/now.png"
        [ "$(compare -metric AE "$reference" "$work/now.png" null: 2>&1)" = 0 ] && { same=1; break; }
        sleep 0.2
      done
      [ -n "$same" ] && ok "many: the text after the long pass" || fail "many: the text is not shown after the pass"
    fi
    close_by_key "$pid" "$dir" "$name"
    [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")" = "$before" ] && ok "$name: the stored resume point is kept" ||
      { fail "$name: INI written:"; cat "$dir/OrvaneMovieScreenSaver.ini"; }
  done
}

case_drive_gone() {
  # The list's only movie plays, then its drive goes while the saver runs: the list loops back
  # to it and fails, and a key stores that movie at the position it reached, for when the
  # drive is back.
  local drive="$work/media/drive" dir="$work/nothing_played"
  mkdir -p "$drive"
  cp "$blue" "$drive/film.mp4"
  make_folder "$dir" "Split3x3" "$ini_base" "$drive/film.mp4"
  start "$dir" /s
  local pid=$started code pos
  wait_screen blue || fail "played: the movie is not shown"
  mv "$drive" "$work/media/unmounted"
  # The movie ends and the list comes back to it: its file is closed and not opened again.
  local closed=""
  for _ in $(seq 300); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'film\.mp4' || { closed=1; break; }
    sleep 0.1
  done
  [ -n "$closed" ] && ok "played: the movie ended, and could not be opened again" || fail "played: the movie is still open"
  close_by_key "$pid" "$dir" "played"
  [ "$(ini_get "$dir" CurrentFileName)" = "$drive/film.mp4" ] && ok "played: the movie that played is the resume point" ||
    fail "played: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
  pos=$(ini_get "$dir" Pos)
  [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "played: at the position it reached (Pos $pos)" || fail "played: Pos '$pos'"
}

"case_$case_name"
[ "$failures" = 0 ] && echo "e2e $case_name: all checks passed" || echo "e2e $case_name: $failures check(s) failed"
exit $((failures > 0))
