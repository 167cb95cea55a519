#!/bin/bash
# Closing the window (SDL_QUIT) ends the program as the quit hot key does: status 0 and the
# battery file written. battery_counter changes its RAM every frame, so the file can only come
# from the shutdown. Arguments: a battery ROM, the close_window helper.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
close_window=$2
sav="${rom%.gb}.sav"

start_xvfb
start_marvelo "$rom"
sleep 1
[ -e "$sav" ] && fail "battery file written before the shutdown"
"$close_window" "$window" || fail "cannot send the close message"
wait_marvelo_exit
[ "$exit_status" = 0 ] || fail "exit status $exit_status after closing the window"
[ "$(stat -c %s "$sav" 2>/dev/null)" = 8192 ] || fail "no 8 KiB battery file after closing"
[ "$(od -An -tu1 -N1 "$sav" | tr -d ' ')" = 1 ] || fail "battery file without the boot count"
echo "ok"
