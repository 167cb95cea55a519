#!/bin/bash
# Command line: no argument prints the usage line, --help and -h the usage with the keys, a missing ROM the load failure; both exit 0
# before SDL is started (no display is reachable, so SDL could only fail). A video set-up that
# fails prints one line naming the call, writes no battery file and exits 1.
# Argument: a battery ROM.
. "$(dirname "$0")/e2e_lib.sh"
export DISPLAY=":none"

out=$("$MARVELO" 2>"$work/err.log"); status=$?
[ "$status" = 0 ] || fail "no argument: status $status"
[ "$out" = "Usage: marvelo romname" ] || fail "no argument printed '$out'"

for option in --help -h; do
  out=$("$MARVELO" "$option" 2>"$work/err.log"); status=$?
  [ "$status" = 0 ] || fail "$option: status $status"
  [ "${out%%$'\n'*}" = "Usage: marvelo romname" ] || fail "$option printed '$out'"
  case "$out" in *"Tab + Backspace = quit"*) ;; *) fail "$option: no key list in '$out'" ;; esac
done

out=$("$MARVELO" "$work/missing.gb" extra argument 2>"$work/err.log"); status=$?
[ "$status" = 0 ] || fail "missing ROM: status $status"
[ "$out" = "$work/missing.gb: failed to load ROM" ] || fail "missing ROM printed '$out'"
[ -s "$work/err.log" ] && fail "missing ROM wrote to standard error"
rom=$(copy_rom "$1")
SDL_VIDEODRIVER=none "$MARVELO" "$rom" >"$work/out.log" 2>"$work/err.log"; status=$?
[ "$status" = 1 ] || fail "failed SDL_Init: status $status"
grep -q '^SDL_Init failed: .' "$work/err.log" || fail "failed SDL_Init: no message"
[ -e "${rom%.gb}.sav" ] && fail "failed SDL_Init wrote the battery file"
echo "ok"
