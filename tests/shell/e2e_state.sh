#!/bin/bash
# Save-state hot keys: Tab+Space writes the ".st0" file, Tab+Left Shift restores it and the
# picture goes back; Space, Left Shift and Backspace without Tab do nothing; Tab+Up/Down choose
# the slot.
# battery_counter scrolls its stripes by 8 pixels on every press of A (Left Ctrl).
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
state="${rom%.gb}.st0"

# Waits until the picture differs from the PNG file $1 and stores it in $2.
wait_change() {
  local i
  for i in $(seq 30); do
    screenshot "$2"
    same_picture "$1" "$2" || return 0
    sleep 0.1
  done
  fail "$3: the picture did not change"
}

start_xvfb
start_marvelo "$rom"
sleep 1
screenshot "$work/start.png"
xdotool key Control_L
wait_change "$work/start.png" "$work/pressed_once.png" "first press of A"

xdotool key space shift BackSpace
sleep 1
kill -0 "$marvelo_pid" || fail "BackSpace without Tab ended the program"
[ -e "$state" ] && fail "Space without Tab wrote a state"
screenshot "$work/unmodified.png"
same_picture "$work/pressed_once.png" "$work/unmodified.png" || fail "Shift without Tab changed the picture"

xdotool keydown Tab key space keyup Tab
for i in $(seq 30); do [ -s "$state" ] && break; sleep 0.1; done
[ -s "$state" ] || fail "Tab+Space wrote no state file"

xdotool key Control_L
wait_change "$work/pressed_once.png" "$work/pressed_twice.png" "second press of A"

xdotool keydown Tab key shift keyup Tab
for i in $(seq 30); do
  screenshot "$work/restored.png"
  same_picture "$work/pressed_once.png" "$work/restored.png" && break
  sleep 0.1
done
same_picture "$work/pressed_once.png" "$work/restored.png" ||
  fail "Tab+Shift did not bring back the saved picture"

# Tab+Up and Tab+Down choose the slot the hot keys use: up twice is slot 2, down three times
# from there wraps to slot 9.
xdotool keydown Tab key Up key Up key space keyup Tab
for i in $(seq 30); do [ -s "${rom%.gb}.st2" ] && break; sleep 0.1; done
[ -s "${rom%.gb}.st2" ] || fail "Tab+Up twice, Tab+Space wrote no slot 2"
xdotool keydown Tab key Down key Down key Down key space keyup Tab
for i in $(seq 30); do [ -s "${rom%.gb}.st9" ] && break; sleep 0.1; done
[ -s "${rom%.gb}.st9" ] || fail "Tab+Down three times from slot 2, Tab+Space wrote no slot 9"
ls "${rom%.gb}".st? | wc -l | grep -qx 3 || fail "other slots written: $(ls "${rom%.gb}".st?)"
echo "ok"
