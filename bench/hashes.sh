#!/bin/bash
# Prints the frame-by-frame picture and audio hashes of every benchmark workload, to compare
# before and after a change: bench/hashes.sh [HEADLESS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
headless=${1:-$here/../build-release/marvelo-headless}
source "$here/workloads.sh"
for w in "${workloads[@]}"; do
	IFS='|' read -r name rom frames input wav <<<"$w"
	args=("$rom" --frames "$frames" --hash)
	[ -n "$input" ] && args+=(--input "$input")
	printf '%-14s %s\n' "$name" "$("$headless" "${args[@]}" 2>/dev/null | grep video_hash)"
done

# Every other shared ROM for 900 frames, with a few presses, so more code paths are covered.
for rom in "$shared"/testroms/blargg/*/*.gb "$shared"/testroms/blargg/cpu_instrs/individual/*.gb \
	"$shared"/games/gbt-player-demos/*.gb; do
	printf '%-14s %s\n' "$(basename "$rom" .gb | cut -c1-14)" "$("$headless" "$rom" --frames 900 \
		--hash --input 100:start,110:-start,200:a,210:-a 2>/dev/null | grep video_hash)"
done
