# Helpers for the end-to-end tests of the marvelo program: a private X server (Xvfb) at
# 320x240x16, the real program started on a copy of a ROM, keys through xdotool and
# pictures read back from the server. Sourced by the e2e_*.sh scripts.
# Needs MARVELO (the program) in the environment.
set -u

work=$(mktemp -d "${TMPDIR:-/tmp}/marvelo-e2e.XXXXXX")
xvfb_pid=""
marvelo_pid=""
window=""

cleanup() {
  if [ -n "$marvelo_pid" ] && kill -0 "$marvelo_pid" 2>/dev/null; then
    kill -KILL "$marvelo_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}

# The software renderer keeps sdl12-compat from starting OpenGL; the unknown audio driver
# makes opening the sound device fail the same way everywhere, so the program runs silently.
export SDL_RENDER_DRIVER=software
export SDL_FRAMEBUFFER_ACCELERATION=0
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-none}"
# In a sanitizer build, leaks inside the system's D-Bus library do not fail the runs.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 320x240x16 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
}

# Ends the test as skipped (status 77) when the shared test file $1 is missing; under CI=true
# that is a failure, so CI cannot pass by skipping.
need_shared_file() {
  [ -e "$1" ] && return 0
  [ "${CI:-}" = true ] && fail "shared test file missing under CI: $1"
  echo "skipped: shared test file missing: $1 (set MARVELO_SHARED_DIR when configuring)"
  exit 77
}

# Copies ROM into the work folder (battery and state files appear beside it) and prints
# the path of the copy.
copy_rom() {
  cp "$1" "$work/" || fail "no ROM $1"
  echo "$work/$(basename "$1")"
}

# Starts the program on ROM and waits for its window; sets marvelo_pid and window.
start_marvelo() {
  "$MARVELO" "$1" >"$work/marvelo-out.log" 2>"$work/marvelo-err.log" &
  marvelo_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$marvelo_pid" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window from marvelo"
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
}

# Waits up to 10 s for the program to end; sets exit_status ("timeout" if it still runs).
wait_marvelo_exit() {
  local i
  for i in $(seq 100); do
    kill -0 "$marvelo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$marvelo_pid" 2>/dev/null; then
    exit_status=timeout
    return
  fi
  exit_status=0
  wait "$marvelo_pid" || exit_status=$?
  marvelo_pid=""
}

# Reads the window's picture into the PNG file OUT.
screenshot() {
  import -window "$window" "png:$1" 2>>"$work/import.log" || fail "cannot read the window"
}

# Prints the number of pixels where the two pictures differ by more than the lowest bits of
# a 5- or 6-bit colour field.
picture_difference() {
  compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

same_picture() { [ "$(picture_difference "$1" "$2")" = 0 ]; }
