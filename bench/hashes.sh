#!/bin/bash
# Prints the frame-by-frame picture and audio hashes of every benchmark workload, to compare
# before and after a change: bench/hashes.sh [HEADLESS]
# The colour demo is taken from the build folder of HEADLESS (built there first when it is a
# CMake build folder) or from MARVELO_DEMO_ROM.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
headless=${1:-$here/../build-release/marvelo-headless}
build=$(cd "$(dirname "$headless")" && pwd)
if [ -z "${MARVELO_DEMO_ROM:-}" ] && [ -f "$build/build.ninja" ]; then
	ninja -C "$build" gbrom_demo demo_script >/dev/null
fi
source "$here/workloads.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for w in "${workloads[@]}"; do
	read_workload "$w" "$scratch"
	printf '%-14s %s\n' "$name" "$("$headless" "${args[@]}" --hash 2>/dev/null | grep video_hash)"
done

# Every other shared ROM for 900 frames, with a few presses, so more code paths are covered.
for rom in "$shared"/testroms/blargg/*/*.gb "$shared"/testroms/blargg/cpu_instrs/individual/*.gb \
	"$shared"/games/gbt-player-demos/*.gb; do
	printf '%-14s %s\n' "$(basename "$rom" .gb | cut -c1-14)" "$("$headless" "$rom" --frames 900 \
		--hash --input 100:start,110:-start,200:a,210:-a 2>/dev/null | grep video_hash)"
done
