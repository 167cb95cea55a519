#!/bin/bash
# Command line, before and at SDL's start: usage errors exit 2 with the usage line on standard
# error; --help, -h and --version print and exit 0; a ROM that cannot be loaded exits 1 with one
# line on standard error naming the path and the reason; no display and a video driver that
# fails exit 1 with the reason and write no battery file. Argument: a battery ROM.
. "$(dirname "$0")/e2e_lib.sh"
export DISPLAY=":none"
usage="Usage: marvelo [--help] [--version] romname"

# Runs the program with the arguments; sets status, out and err.
run() {
  "$MARVELO" "$@" >"$work/out.log" 2>"$work/err.log" </dev/null
  status=$?
  out=$(cat "$work/out.log")
  err=$(cat "$work/err.log")
}

run
[ "$status" = 2 ] || fail "no argument: status $status"
[ "$err" = "$usage" ] || fail "no argument printed '$err'"
run --no-such-option
[ "$status" = 2 ] || fail "unknown option: status $status"
[ "$err" = "marvelo: unknown option --no-such-option"$'\n'"$usage" ] || fail "unknown option: '$err'"

for option in --help -h; do
  run "$option"
  [ "$status" = 0 ] || fail "$option: status $status"
  [ "${out%%$'\n'*}" = "$usage" ] || fail "$option printed '$out'"
  case "$out" in *"Tab + Backspace = quit"*) ;; *) fail "$option: no key list in '$out'" ;; esac
done
run --version
[ "$status" = 0 ] || fail "--version: status $status"
[[ "$out" =~ ^marvelo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$out'"

# Each refused path: exit 1, nothing on standard output, one line with the path and the reason.
mkdir "$work/folder.gb"
for refused in "$work/missing.gb|No such file or directory" "$work/folder.gb|Is a directory" \
  "/dev/zero|not a regular file"; do
  path=${refused%%|*}
  reason=${refused#*|}
  run "$path" extra argument
  [ "$status" = 1 ] || fail "$path: status $status"
  [ -z "$out" ] || fail "$path: printed '$out' on standard output"
  [ "$err" = "$path: cannot load the ROM: $reason" ] || fail "$path: '$err'"
done

rom=$(copy_rom "$1")
SDL_VIDEODRIVER=none run "$rom"
[ "$status" = 1 ] || fail "failed SDL_Init: status $status"
grep -q '^SDL_Init failed: .' "$work/err.log" || fail "failed SDL_Init: no message"
[ -e "${rom%.gb}.sav" ] && fail "failed SDL_Init wrote the battery file"

# The mapping file is read before SDL starts: its bad line is named once as FILE:LINE: reason.
mkdir -p "$work/config/marvelo"
cfg="$work/config/marvelo/marvelo.cfg"
printf 'start = space\nselect = no such key\n# volume = 5000\n' >"$cfg"
XDG_CONFIG_HOME="$work/config" SDL_VIDEODRIVER=none run "$rom"
[ "$status" = 1 ] || fail "mapping file: status $status"
[ "$(grep -c "^$cfg:2: unknown key name\$" "$work/err.log")" = 1 ] ||
  fail "mapping file: no single '$cfg:2:' line in '$err'"
[ "$(grep -c "^$cfg:" "$work/err.log")" = 1 ] || fail "mapping file: other lines reported: '$err'"

# The man page's example mapping file has no bad line.
sed -n '/^# marvelo.cfg:/,/^\.RE/p' "$(dirname "$0")/../../man/marvelo.6.in" | grep -v '^\.' >"$cfg"
[ "$(wc -l <"$cfg")" -ge 5 ] || fail "no example mapping file in the man page"
XDG_CONFIG_HOME="$work/config" SDL_VIDEODRIVER=none run "$rom"
grep -q "^$cfg:" "$work/err.log" && fail "the man page's example has bad lines: '$err'"

# No display at all: SDL would draw into memory nobody sees; the program says so and ends.
(unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; timeout 10 "$MARVELO" "$rom" \
  >"$work/out.log" 2>"$work/err.log" </dev/null); status=$?
[ "$status" = 1 ] || fail "no display: status $status"
grep -q '^SDL_Init failed: no display' "$work/err.log" || fail "no display: '$(cat "$work/err.log")'"
[ -e "${rom%.gb}.sav" ] && fail "no display wrote the battery file"
echo "ok"
