#!/bin/bash
# A Start press behind 300 queued pointer motions reaches the game within 2 frames: the program
# is stopped, the motions and the press queue up, and after it continues the frame log of
# --trace-input shows in which frame the joypad first has Start (bit 7). (SDL 1.2 keeps only 128
# events between polls, so the motions must not push the press out.)
# Argument: joypad_show (draws a bar per held line).
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")

start_xvfb
"$MARVELO" --trace-input "$rom" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
marvelo_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$marvelo_pid" 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window from marvelo"
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
sleep 1
kill -STOP "$marvelo_pid"
moves=()
for i in $(seq 300); do moves+=(mousemove $((10 + i % 200)) $((20 + i % 150))); done
xdotool "${moves[@]}"
xdotool keydown Return
sleep 0.5
lines_before=$(wc -l <"$work/marvelo-err.log")
kill -CONT "$marvelo_pid"
sleep 1
xdotool keyup Return

# The first frame after the stop that took events, and the first with Start held.
read -r resumed taken started < <(tail -n +"$((lines_before + 1))" "$work/marvelo-err.log" |
  awk '/^frame / { f = $2 + 0; n = $3 + 0; if (r == "") { r = f; t = n }
         if (s == "" && $6 ~ /^[89a-f]/) s = f }
       END { print r, t, s }')
[ -n "$resumed" ] || fail "no frame took the queued events"
[ -n "$started" ] || fail "Start never reached the joypad"
[ $((started - resumed)) -le 1 ] || fail "Start took effect $((started - resumed + 1)) frames late"
echo "ok: Start in frame $((started - resumed + 1)) after the stop ($taken events taken then)"
