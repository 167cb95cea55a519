#!/bin/bash
# The window shows the same 320x240 picture as the headless runner's scaled PNG once the
# ROM's picture has settled, with no sound device (the program reports it and runs on).
# Arguments: ROM FRAMES SECONDS (run time before the screenshot).
. "$(dirname "$0")/e2e_lib.sh"
need_shared_file "$1"
rom=$(copy_rom "$1")
frames=$2
seconds=$3

"$MARVELO_HEADLESS" "$rom" --frames "$frames" --png "$work/expected.png" --scaled \
  >"$work/headless.log" 2>&1 </dev/null || fail "headless run failed"
colours=$(identify -format '%k' "$work/expected.png")
[ "$colours" -ge 2 ] || fail "the expected picture is blank"

start_xvfb
start_marvelo "$rom"
sleep "$seconds"
# A loaded machine may need longer to reach the final picture: look again for up to 20 s.
for i in $(seq 40); do
  screenshot "$work/shown.png"
  diff=$(picture_difference "$work/expected.png" "$work/shown.png")
  [ "$diff" = 0 ] && break
  sleep 0.5
done
[ "$(identify -format '%wx%h' "$work/shown.png")" = 320x240 ] || fail "window is not 320x240"
[ "$diff" = 0 ] || fail "$diff pixels differ from the headless picture"
grep -q '^Unable to init audio: .*\.$' "$work/marvelo-err.log" || fail "no audio failure line"
echo "ok"
