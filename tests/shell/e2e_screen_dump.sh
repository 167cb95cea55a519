#!/bin/bash
# --screen-dump PATH writes the screen as last shown when the program ends: the dump of the
# open menu and the dump of a "State 0 saved" message are 320x240 and equal the window as the
# X server shows it. With MARVELO_SCREENS_OUT=DIR the two dumps are kept as DIR/menu.png and
# DIR/message.png (the README's pictures). Arguments: the demo ROM and its colour script.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
cp "$2" "$work/" || fail "no script $2"

# Runs the demo, does $1 (keys), waits $2 seconds, compares and dumps into $3.
dump_after() {
  "$MARVELO" --screen-dump "$3" "$rom" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
  marvelo_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$marvelo_pid" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window from marvelo"
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
  sleep 2
  eval "$1"
  sleep "$2"
  kill -STOP "$marvelo_pid"  # the picture holds still while it is read
  screenshot "$work/window.png"
  # Told to end while stopped, it ends without drawing another frame.
  kill -TERM "$marvelo_pid"
  kill -CONT "$marvelo_pid"
  wait_marvelo_exit
  [ "$exit_status" = 0 ] || fail "exit status $exit_status"
  [ "$(identify -format '%wx%h' "$3")" = 320x240 ] || fail "$3 is not a 320x240 picture"
  same_picture "$work/window.png" "$3" || fail "$3 differs from the window"
}

start_xvfb
dump_after 'xdotool keydown Tab key Escape keyup Tab; xdotool key Down Right Right Right' 0.5 \
  "$work/menu.png"
dump_after 'xdotool keydown Tab key space keyup Tab' 0.3 "$work/message.png"
[ -s "${rom%.gb}.st0" ] || fail "Tab+Space wrote no state"
same_picture "$work/menu.png" "$work/message.png" && fail "the menu and the message look the same"
if [ -n "${MARVELO_SCREENS_OUT:-}" ]; then
  cp "$work/menu.png" "$work/message.png" "$MARVELO_SCREENS_OUT/" || fail "cannot keep the pictures"
fi
echo "ok"
