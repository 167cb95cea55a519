#!/bin/bash
# The on-screen menu (Tab + Escape): Save state on slot 3 writes battery_counter.st3 and says
# so; after the game has moved on, Load state on slot 3 brings back the picture of the save;
# Screenshot writes the 160x144 picture as battery_counter-1.png. battery_counter scrolls its
# stripes by 8 pixels on every press of A (Left Ctrl), which in the menu chooses instead.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
state="${rom%.gb}.st3"

# The picture above the message line at the bottom.
game_area() { screenshot "$work/full.png"; convert "$work/full.png" -crop 320x218+0+0 +repage "$1"; }

wait_change() {
  local i
  for i in $(seq 30); do
    game_area "$2"
    same_picture "$1" "$2" || return 0
    sleep 0.1
  done
  fail "$3: the picture did not change"
}

open_menu() { xdotool keydown Tab key Escape keyup Tab; sleep 0.3; }

start_xvfb
start_marvelo "$rom"
sleep 1
game_area "$work/start.png"
xdotool key Control_L
wait_change "$work/start.png" "$work/saved.png" "first press of A"

open_menu
screenshot "$work/menu.png"
same_picture "$work/menu.png" "$work/full.png" && fail "the menu did not appear"
xdotool key Down Right Right Right Control_L
for i in $(seq 30); do [ -s "$state" ] && break; sleep 0.1; done
[ -s "$state" ] || fail "Save state on slot 3 wrote no file"
[ -e "${rom%.gb}.st0" ] && fail "Save state on slot 3 wrote slot 0"
sleep 0.3
game_area "$work/after_save.png"
same_picture "$work/saved.png" "$work/after_save.png" || fail "the menu is still shown after saving"
# The menu's own A press did not reach the game.
sleep 0.5
game_area "$work/still.png"
same_picture "$work/saved.png" "$work/still.png" || fail "the game saw the menu's A press"

xdotool key Control_L
wait_change "$work/saved.png" "$work/moved.png" "second press of A"

open_menu
xdotool key Down Down Control_L  # the slot stays 3
for i in $(seq 30); do
  game_area "$work/restored.png"
  same_picture "$work/saved.png" "$work/restored.png" && break
  sleep 0.1
done
same_picture "$work/saved.png" "$work/restored.png" || fail "Load state on slot 3 did not bring back the picture"

open_menu
xdotool key Down Down Down Down Down Down Control_L
shot="${rom%.gb}-1.png"
for i in $(seq 30); do [ -s "$shot" ] && break; sleep 0.1; done
[ -s "$shot" ] || fail "Screenshot wrote no $shot"
[ "$(identify -format '%wx%h' "$shot")" = 160x144 ] || fail "the screenshot is not 160x144"
convert "$shot" -scale '320x240!' -crop 320x218+0+0 +repage "$work/shot_scaled.png"
[ "$(picture_difference "$work/shot_scaled.png" "$work/saved.png")" -lt 2000 ] ||
  fail "the screenshot is not the game's picture"
echo "ok"
