#!/bin/bash
# Ending the program: Tab+BackSpace, SIGTERM, SIGINT or SIGSEGV (argument: backspace, TERM,
# INT or SEGV) ends it with status 0 and writes the battery file. battery_counter changes its
# RAM every frame, so the file can only come from the shutdown, not from the autosave.
. "$(dirname "$0")/e2e_lib.sh"
rom=$(copy_rom "$1")
how=$2
sav="${rom%.gb}.sav"

# The bytes of the battery file from offset $1, $2 of them, as decimal numbers.
sav_bytes() { od -An -tu1 -v -j "$1" -N "$2" "$sav" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

expected_pattern=$(for i in $(seq 0 255); do printf '%d ' $((i ^ 0x5A)); done | sed 's/ $//')

start_xvfb
for boot in 1 2; do
  start_marvelo "$rom"
  sleep 1
  [ -e "$sav" ] && [ "$boot" = 1 ] && fail "battery file written before the shutdown"
  case "$how" in
    backspace) xdotool keydown Tab key BackSpace keyup Tab ;;
    *) kill -"$how" "$marvelo_pid" ;;
  esac
  wait_marvelo_exit
  [ "$exit_status" = 0 ] || fail "$how: exit status $exit_status (boot $boot)"
  [ -f "$sav" ] || fail "$how: no battery file"
  [ "$(stat -c %s "$sav")" = 8192 ] || fail "$how: battery file of $(stat -c %s "$sav") bytes"
  [ "$(sav_bytes 16 256)" = "$expected_pattern" ] || fail "$how: RAM pattern missing"
  # The boot count comes back from the file at the next start.
  [ "$(sav_bytes 0 1)" = "$boot" ] || fail "$how: boot count $(sav_bytes 0 1), expected $boot"
done
echo "ok"
