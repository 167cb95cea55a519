#!/bin/bash
# Every joypad key of the key table reaches the game: joypad_show draws one black bar per
# held line (Right, Left, Up, Down, A, B, Select, Start from left to right); the mapping file
# changes the table.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
keys=(Right Left Up Down Control_L Alt_L Escape Return)

# Prints the held lines read from the bars as a string of 8 characters, 1 for a dark bar.
bars() {
  screenshot "$work/bars.png"
  # Bar i covers screen x 32i+32 to 32i+63; average each one over 100 rows.
  convert "$work/bars.png" -crop 256x100+32+60 +repage -scale '8x1!' -colorspace gray \
    -depth 8 gray:- | od -An -tu1 -v | awk '{ for (i = 1; i <= NF; i++) printf "%s", ($i < 128 ? 1 : 0) }'
}

expect_bars() {
  local got i
  for i in $(seq 50); do  # the game shows a key change within a few frames
    got=$(bars)
    [ "$got" = "$1" ] && return
    sleep 0.1
  done
  fail "$2: bars $got, expected $1"
}

start_xvfb
start_marvelo "$rom"
expect_bars 00000000 "nothing held"
for line in 0 1 2 3 4 5 6 7; do
  want=$(echo 00000000 | sed "s/./1/$((line + 1))")
  xdotool keydown "${keys[$line]}"
  expect_bars "$want" "${keys[$line]} held"
  xdotool keyup "${keys[$line]}"
  expect_bars 00000000 "${keys[$line]} released"
done

# Two keys at once, and joypad keys while Tab is held.
xdotool keydown Tab keydown Left keydown Return
expect_bars 01000001 "Tab, Left and Return held"
xdotool keyup Return keyup Left keyup Tab
expect_bars 00000000 "all released"

# The mapping file moves Start to the space bar: Space shows the Start bar, Return nothing.
kill -TERM "$marvelo_pid"
wait_marvelo_exit
mkdir -p "$work/config/marvelo"
echo 'start = space' >"$work/config/marvelo/marvelo.cfg"
XDG_CONFIG_HOME="$work/config" start_marvelo "$rom"
expect_bars 00000000 "nothing held, Start on Space"
xdotool keydown space
expect_bars 00000001 "Space held as Start"
xdotool keyup space keydown Return
sleep 0.5
expect_bars 00000000 "Return held, no longer Start"
xdotool keyup Return
echo "ok"
