#!/bin/bash
# Sound through SDL's disk driver: the device is opened signed 16-bit stereo at 44100 Hz, the
# callback fills whole blocks, a tone ROM gives a tone, and there is no pop: the recording starts
# and ends in silence, and the level rises from it and falls back to it along a ramp instead of
# jumping to the tone's level. Argument: the square-tone ROM.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/audio.raw"

start_xvfb
start_marvelo "$rom"
sleep 3
kill -TERM "$marvelo_pid"
wait_marvelo_exit
[ "$exit_status" = 0 ] || fail "exit status $exit_status"

grep -qx 'specs.freq = 44100' "$work/marvelo-err.log" || fail "no granted frequency line"
grep -qx 'specs.format=32784' "$work/marvelo-err.log" || fail "not signed 16-bit (AUDIO_S16LSB)"
grep -qx 'specs.channels=2' "$work/marvelo-err.log" || fail "no granted channels line"
samples=$(sed -n 's/^specs.samples=//p' "$work/marvelo-err.log")
[ -n "$samples" ] || fail "no granted samples line"

size=$(stat -c %s "$SDL_DISKAUDIOFILE")
[ "$size" -ge 352800 ] || fail "only $size bytes of sound in 3 s"
[ $((size % (samples * 4))) = 0 ] || fail "$size bytes is not a whole number of blocks"

# One line per stereo frame: left and right as signed numbers.
od -An -td2 -v -w4 "$SDL_DISKAUDIOFILE" >"$work/frames.txt"
verdict=$(awk '
  function abs(v) { return v < 0 ? -v : v }
  { l[NR] = $1; r[NR] = $2; a = abs($1) > abs($2) ? abs($1) : abs($2); level[NR] = a
    if (a > peak) peak = a; if (a && !first) first = NR; if (a) last = NR }
  END {
    if (!first) { print "silence"; exit }
    if (level[1] || level[NR]) { print "does not start and end in silence"; exit }
    # The 128 frames after the first sound and before the last hold no more than three
    # quarters of the peak: the level ramps over 256 frames. (A square wave is silent for up to
    # half its period, about 50 frames, so the sound may end before the ramp does.)
    up = down = 0
    for (i = 0; i < 128; i++) {
      if (level[first + i] > up) up = level[first + i]
      if (level[last - i] > down) down = level[last - i]
    }
    if (up > peak * 3 / 4) { print "pop at start: " up " of " peak; exit }
    if (down > peak * 3 / 4) { print "pop at stop: " down " of " peak; exit }
    # The tone: many level changes in the middle second.
    changes = 0
    for (i = 44100; i < 88200; i++) if (l[i] != l[i + 1]) changes++
    if (changes < 400) { print "no tone: " changes " changes in a second"; exit }
    print "ok peak=" peak " changes=" changes
  }' "$work/frames.txt")
case "$verdict" in ok*) echo "$verdict" ;; *) cp "$work/frames.txt" /tmp/frames.txt; fail "$verdict" ;; esac
