#!/bin/bash
# Long run of one cartridge through marvelo-headless with a state saved and loaded again and
# again (each load rewinds 1000 frames), checked for a clean exit, an untouched ROM, a full
# state file and, where asked, the text the game sends over the link port or leaves in its
# battery file, and the battery file.
# usage: soak.sh HEADLESS ROM FRAMES [--serial TEXT] [--battery-text TEXT] [--churn-battery]
set -u
headless=$1 rom=$2 frames=$3
shift 3
serial_text="" battery_text="" churn=0
while [ $# -gt 0 ]; do
  case $1 in
    --serial) serial_text=$2; shift 2 ;;
    --battery-text) battery_text=$2; shift 2 ;;
    --churn-battery) churn=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/marvelo-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -20 "$work/err.log" >&2
  exit 1
}

cp "$rom" "$work/" || fail "no ROM $rom"
copy=$work/$(basename "$rom")
stem=${copy%.*}

# Saves at 1000, 3000, ... and loads at 2000, 4000, ...; the first load finds no file yet. The
# last save comes before the last frame, so it holds the RAM the battery file gets at exit.
args=(--load-state-at 500)
for ((f = 1000; f + 1000 < frames; f += 2000)); do
  args+=(--save-state-at "$f" --load-state-at $((f + 1000)))
done
args+=(--save-state-at $((frames - 1)))
[ -n "$serial_text" ] && args+=(--serial)

status=0
"$headless" "$copy" --frames "$frames" "${args[@]}" </dev/null >"$work/out.log" 2>"$work/err.log" ||
  status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
! grep -qE 'Sanitizer|runtime error' "$work/err.log" || fail "sanitizer report"
cmp -s "$rom" "$copy" || fail "the ROM file changed"

ram_size=0
[ -f "$stem.sav" ] && ram_size=$(stat -c %s "$stem.sav")
[ -f "$stem.st0" ] || fail "no state file"
state_size=$(stat -c %s "$stem.st0")
# The blocks up to the mapper block take 16858 bytes and the RAM; the identity and the units'
# records follow. The RAM block's length field is at byte 16842.
state_ram=$(od -An -tu4 -j16842 -N4 "$stem.st0" | tr -d ' ')
[ "$state_ram" -eq "$ram_size" ] && [ "$state_size" -gt $((16858 + ram_size)) ] ||
  fail "state file of $state_size bytes with $state_ram bytes of RAM, RAM $ram_size"

if [ -n "$serial_text" ]; then
  grep -qF "$serial_text" "$work/out.log" || fail "no \"$serial_text\" on the link port"
fi

if [ -n "$battery_text" ]; then
  [ -f "$stem.sav" ] && grep -qaF "$battery_text" "$stem.sav" ||
    fail "no \"$battery_text\" in the battery file"
fi

if [ "$churn" -eq 1 ]; then
  [ "$ram_size" -eq 32768 ] || fail "battery file of $ram_size bytes, not 32768"
  # The cartridge RAM block of a state starts at byte 16846.
  dd if="$stem.st0" of="$work/state_ram" bs=1 skip=16846 count=32768 status=none
  cmp -s "$work/state_ram" "$stem.sav" || fail "battery file differs from the RAM of the last state"
  # Frame c of 1..1199 wrote (c low XOR c high) at bank c AND 3, offset c / 4; all else is 0.
  mismatches=$(od -An -v -tu1 -w1 "$stem.sav" | awk '
    function bxor(a, b,   r, bit) {
      for (bit = 1; a > 0 || b > 0; bit *= 2) {
        if (a % 2 != b % 2) r += bit
        a = int(a / 2); b = int(b / 2)
      }
      return r + 0
    }
    BEGIN { for (c = 1; c < 1200; ++c) want[(c % 4) * 8192 + int(c / 4)] = bxor(c % 256, int(c / 256)) }
    { got = $1 + 0; w = (NR - 1) in want ? want[NR - 1] : 0; if (got != w) ++bad }
    END { print bad + 0 }')
  [ "$mismatches" = 0 ] || fail "$mismatches battery bytes differ from the frames' writes"
fi
echo "soak of $(basename "$rom"): $frames frames, state size $state_size, RAM $ram_size"
