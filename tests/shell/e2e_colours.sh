#!/bin/bash
# The menu's Colours entry: off, the demo is drawn in the four default colours (at most 14 on the
# screen, with the averages of the row scaling between them and of each with itself); on again,
# in the script's many colours. Arguments: the demo ROM and its colour script.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
cp "$2" "$work/" || fail "no script $2"

# Colours in the game's picture above the message line.
colours() {
  screenshot "$work/shown.png"
  convert "$work/shown.png" -crop 320x200+0+0 +repage -format '%k' info:
}
toggle_colours() {
  xdotool keydown Tab key Escape keyup Tab
  sleep 0.3
  xdotool key Down Down Down Down Down Control_L
  sleep 0.5
}

start_xvfb
start_marvelo "$rom"
sleep 2
scripted=$(colours)
[ "$scripted" -gt 30 ] || fail "the script gives only $scripted colours"
toggle_colours
plain=$(colours)
[ "$plain" -le 14 ] || fail "Colours off: $plain colours"
toggle_colours
again=$(colours)
[ "$again" -gt 30 ] || fail "Colours on again: only $again colours"
echo "ok: $scripted, $plain, $again colours"
