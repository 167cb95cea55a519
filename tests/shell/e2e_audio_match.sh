#!/bin/bash
# The window program's sound, recorded through SDL's disk driver, against the headless
# runner's sound of the same frames: no samples lost or repeated, every note onset of the
# headless output found in the recording within 2 ms of its place (the offset between the two
# may drift with the rate trim), and no pop at either end. See audio_match.cpp.
# Arguments: a ROM with a song, the audio_match program, the seconds to record.
. "$(dirname "$0")/e2e_lib.sh"
need_shared_file "$1"
rom=$(copy_rom "$1")
match=$2
seconds=${3:-10}
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/audio.raw"
start_xvfb
"$MARVELO" --trace-input "$rom" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
marvelo_pid=$!
sleep "$seconds"
kill -TERM "$marvelo_pid"
wait_marvelo_exit
[ "$exit_status" = 0 ] || fail "exit status $exit_status"
frames=$(sed -n 's/^frames: \([0-9]*\) emulated.*/\1/p' "$work/marvelo-err.log")
[ -n "$frames" ] || fail "no count of the frames emulated"
report=$(grep '^audio:' "$work/marvelo-err.log")
echo "$report"
case "$report" in
  *", 0 samples dropped "*) ;;
  *) fail "samples dropped at a full queue" ;;
esac
"$MARVELO_HEADLESS" "$rom" --frames "$frames" --wav "$work/headless.wav" >"$work/headless.log" 2>&1 ||
  fail "marvelo-headless failed"
"$match" "$SDL_DISKAUDIOFILE" "$work/headless.wav" --check >"$work/match.log" 2>&1
status=$?
grep -v '^band' "$work/match.log"
[ "$status" = 0 ] || fail "the recording does not match the headless output"
