#!/bin/bash
# A battery write that fails (a folder stands where game.sav would go) is said once on standard
# error and shown on the screen: the bottom of the screen as dumped differs from that of the same
# run with a writable battery file. Argument: sram_writer_battery (writes its RAM once, then
# leaves it, so the autosave writes within about a second).
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
sav="${rom%.gb}.sav"

# Runs the program for 2.5 s with --screen-dump into $1 and cuts out the bottom 40 rows (a message of up to two lines).
run_dumping() {
  "$MARVELO" --screen-dump "$1" "$rom" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
  marvelo_pid=$!
  sleep 2.5
  kill -TERM "$marvelo_pid"
  wait_marvelo_exit
  [ "$exit_status" = 0 ] || fail "exit status $exit_status"
  convert "$1" -crop 320x40+0+200 +repage "$1.bottom.png"
}

start_xvfb
run_dumping "$work/written.png"
[ -s "$sav" ] || fail "no battery file from the autosave"
rm "$sav"
mkdir "$sav"
run_dumping "$work/failed.png"
[ "$(grep -c 'battery RAM not saved' "$work/marvelo-err.log")" = 1 ] ||
  fail "not one line for the failed writes: $(cat "$work/marvelo-err.log")"
same_picture "$work/written.png.bottom.png" "$work/failed.png.bottom.png" &&
  fail "no message on the screen"
convert "$work/written.png" -crop 320x200+0+0 +repage "$work/written.top.png"
convert "$work/failed.png" -crop 320x200+0+0 +repage "$work/failed.top.png"
same_picture "$work/written.top.png" "$work/failed.top.png" || fail "the game's picture differs"
echo "ok"
