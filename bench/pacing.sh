#!/bin/bash
# The window program's pacing: runs marvelo on a ROM under a private Xvfb with the dummy sound
# driver for SECONDS (default 15) and prints the frame rate (from the frames' sleeps), how late
# the sleeps woke, the SDL_Flip calls (a still picture is not flipped again) and the CPU share of
# one core.
# usage: bench/pacing.sh [ROM] [SECONDS]   env: MARVELO (default build/marvelo)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rom=${1:-$root/../shared/games/2048-wyattferguson/2048.gb}
seconds=${2:-15}
program=${MARVELO:-$root/build/marvelo}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -shared -fPIC -o "$work/probe.so" "$here/pacing_probe.cpp" -ldl
cp "$rom" "$work/game.gb"  # the battery file is written beside this copy

Xvfb -displayfd 3 -screen 0 320x240x16 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display") SDL_AUDIODRIVER=dummy LD_PRELOAD=$work/probe.so \
  "$program" "$work/game.gb" >/dev/null 2>"$work/err" &
pid=$!
sleep 2  # past the start-up
ticks=$(getconf CLK_TCK)
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
t1=$(date +%s%N)
sleep "$seconds"
read -r u2 s2 < <(awk '{print $14, $15}' "/proc/$pid/stat")
t2=$(date +%s%N)
kill -TERM "$pid"
wait "$pid" || true
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
grep '^pacing:' "$work/err"
awk -v c=$((u2 + s2 - u1 - s1)) -v t=$ticks -v ns=$((t2 - t1)) \
  'BEGIN { printf "cpu_share=%.1f%% of one core\n", 100 * c / t / (ns / 1e9) }'
