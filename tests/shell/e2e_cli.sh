#!/bin/bash
# Command line: no argument prints the usage line, a missing ROM the load failure; both exit 0
# before SDL is started (no display is reachable, so SDL could only fail).
. "$(dirname "$0")/e2e_lib.sh"
export DISPLAY=":none"

out=$("$MARVELO" 2>"$work/err.log"); status=$?
[ "$status" = 0 ] || fail "no argument: status $status"
[ "$out" = "Usage: marvelo romname" ] || fail "no argument printed '$out'"

out=$("$MARVELO" "$work/missing.gb" extra argument 2>"$work/err.log"); status=$?
[ "$status" = 0 ] || fail "missing ROM: status $status"
[ "$out" = "$work/missing.gb: failed to load ROM" ] || fail "missing ROM printed '$out'"
[ -s "$work/err.log" ] && fail "missing ROM wrote to standard error"
echo "ok"
