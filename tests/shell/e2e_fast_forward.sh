#!/bin/bash
# Fast forward: while Tab + Right is held the program runs 4 frames for each one it shows (the
# --trace-input figures at the end count both), and the game does not see Right. The menu's
# Fast forward entry does the same until it is switched off. Argument: joypad_show.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")

# Runs the program, does $1, ends it; sets emulated and shown.
run_counting() {
  "$MARVELO" --trace-input "$rom" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
  marvelo_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$marvelo_pid" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window from marvelo"
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
  sleep 1
  eval "$1"
  kill -TERM "$marvelo_pid"
  wait_marvelo_exit
  [ "$exit_status" = 0 ] || fail "exit status $exit_status"
  read -r emulated shown < <(sed -n 's/^frames: \([0-9]*\) emulated, \([0-9]*\) shown$/\1 \2/p' \
    "$work/marvelo-err.log")
  [ -n "$shown" ] || fail "no frame figures"
}

start_xvfb
run_counting 'sleep 2'
[ $((emulated - shown)) -le 10 ] || fail "without fast forward $emulated emulated, $shown shown"

# Two seconds held: about 120 shown frames with 3 more emulated behind each.
run_counting 'xdotool keydown Tab keydown Right; sleep 2; xdotool keyup Right keyup Tab; sleep 0.5'
extra=$((emulated - shown))
[ "$extra" -ge 250 ] && [ "$extra" -le 450 ] || fail "Tab+Right for 2 s: $extra extra frames"
grep -q 'joypad 01' "$work/marvelo-err.log" && fail "the game saw Right during fast forward"

run_counting 'xdotool keydown Tab key Escape keyup Tab; sleep 0.2;
  xdotool key Down Down Down Down Control_L; sleep 2'
extra=$((emulated - shown))
[ "$extra" -ge 250 ] || fail "the menu's fast forward: $extra extra frames in 2 s"
echo "ok"
