#!/bin/bash
# Audio through SDL's disk driver: the device is opened signed 16-bit stereo, the callback
# fills 4096-byte blocks (1024 stereo frames of 16 bits) and a tone ROM gives non-silent,
# changing samples.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/audio.raw"

start_xvfb
start_marvelo "$rom"
sleep 2
kill -TERM "$marvelo_pid"
wait_marvelo_exit
[ "$exit_status" = 0 ] || fail "exit status $exit_status"

grep -qx 'specs.freq = 44100' "$work/marvelo-err.log" || fail "no granted frequency line"
grep -qx 'specs.format=32784' "$work/marvelo-err.log" || fail "no granted format line (signed 16-bit)"
grep -qx 'specs.channels=2' "$work/marvelo-err.log" || fail "no granted channels line"
grep -qx 'specs.samples=1024' "$work/marvelo-err.log" || fail "no granted samples line"

size=$(stat -c %s "$SDL_DISKAUDIOFILE")
[ "$size" -ge 16384 ] || fail "only $size bytes of sound in 2 s"
[ $((size % 4096)) = 0 ] || fail "$size bytes is not a whole number of 4096-byte blocks"

# The last second of the stream: a square wave has many distinct levels over time, silence one.
levels=$(tail -c 176400 "$SDL_DISKAUDIOFILE" | od -An -tu2 -v -w2 | sort -u | wc -l)
[ "$levels" -ge 2 ] || fail "the tone ROM gave silence"
nonzero=$(tail -c 176400 "$SDL_DISKAUDIOFILE" | od -An -tu2 -v -w2 | awk '$1 != 0' | wc -l)
[ "$nonzero" -ge 1000 ] || fail "only $nonzero non-zero samples in the last second"
echo "ok"
