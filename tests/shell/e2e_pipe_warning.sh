#!/bin/bash
# Started by a menu program, standard input is a pipe nobody writes to: a ROM whose header
# warns (RAM-size byte 0x07) must not wait there for a key. Its window opens and the game runs
# (the picture changes on a press of A); the warning goes to standard error as well.
# Argument: battery_counter (its header is copied with the bad RAM-size byte).
. "$(dirname "$0")/e2e_lib.sh"
rom="$work/warning.gb"
cp "$1" "$rom"
printf '\x07' | dd of="$rom" bs=1 seek=$((0x149)) conv=notrunc status=none

start_xvfb
mkfifo "$work/stdin"
exec 4<>"$work/stdin"  # held open for writing, never written: a read would wait for ever
"$MARVELO" "$rom" <"$work/stdin" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
marvelo_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$marvelo_pid" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window while standard input is a pipe"
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
grep -q '^Warning: Invalid RAM size byte$' "$work/marvelo-out.log" || fail "no warning printed"
grep -q "warning.gb: Warning: Invalid RAM size byte$" "$work/marvelo-err.log" ||
  fail "no warning on standard error"
sleep 1
screenshot "$work/before.png"
xdotool key Control_L
for i in $(seq 30); do
  screenshot "$work/after.png"
  same_picture "$work/before.png" "$work/after.png" || { echo "ok"; exit 0; }
  sleep 0.1
done
fail "the game does not run: a press of A changed nothing"
