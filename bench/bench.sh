#!/bin/bash
# The benchmark suite: builds a Release marvelo-headless and the mGBA peer, runs every workload
# of workloads.sh on both with the same input, alternating, REPS times each (default 5), and
# prints the median fps of each and their ratio, and callgrind's host instructions per emulated
# frame of marvelo (the whole run's Ir over its frames, CG_FRAMES frames, default 600; stable
# across machines, unlike fps); then the Google Benchmark figures.
# usage: bench/bench.sh [REPS]
# env: BUILD (default build-release), PIN (CPU number for taskset), CG_FRAMES, SOUND (default 1:
# every workload's sound is taken out, marvelo's to a WAV file and the peer's drained; 0: only
# the workloads marked so)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
reps=${1:-5}
cg_frames=${CG_FRAMES:-600}
sound=${SOUND:-1}
build=${BUILD:-$root/build-release}
source "$here/workloads.sh"
peer_dir=$shared/bench/peer-mgba

# The peer links Debian's libmgba; the instruction counts come from valgrind's callgrind.
if ! dpkg -s libmgba-dev >/dev/null 2>&1; then
	echo "installing libmgba-dev for the peer" >&2
	apt-get update -qq && apt-get install -y -qq libmgba-dev libpng-dev >/dev/null
fi
if ! command -v valgrind >/dev/null; then
	echo "installing valgrind for the instruction counts" >&2
	apt-get update -qq && apt-get install -y -qq valgrind >/dev/null || true
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVELO_TESTS=OFF >/dev/null
ninja -C "$build" marvelo-headless marvelo_bench gbrom_demo demo_script >/dev/null
mkdir -p "$build/peer"
if [ ! -x "$build/peer/peer_mgba" ] || [ "$peer_dir/peer_mgba.c" -nt "$build/peer/peer_mgba" ]; then
	OUT="$build/peer" "$peer_dir/build.sh" >/dev/null
fi
headless=$build/marvelo-headless
peer=$build/peer/peer_mgba
pin=()
if [ -n "${PIN:-}" ] && command -v taskset >/dev/null; then pin=(taskset -c "$PIN"); fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fps_of() { sed -n 's/.*fps=\([0-9.]*\).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Host instructions per emulated frame of marvelo-headless ARGS... over cg_frames frames.
ir_per_frame() {
	valgrind --tool=callgrind --callgrind-out-file="$scratch/cg.out" "$headless" "$@" \
		</dev/null >/dev/null 2>&1 || { echo -; return; }
	awk -v n="$cg_frames" '/^(summary|totals):/ { print int($2 / n + 0.5); exit }' "$scratch/cg.out"
}

if command -v valgrind >/dev/null; then
	echo "ir_per_frame: callgrind, host instructions per emulated frame over $cg_frames frames"
else
	echo "ir_per_frame: not measured, valgrind is not installed"
fi
printf '%-14s %8s %12s %12s %8s %13s\n' workload frames marvelo_fps peer_fps ratio ir_per_frame
for w in "${workloads[@]}"; do
	read_workload "$w" "$scratch"
	theirs=("$peer_rom" "$frames")
	[ -n "$input" ] && theirs+=(--input "$input")
	wav_args=()
	if [ "$sound" = 1 ] || [ "$wav" = 1 ]; then
		# Sound taken out as a front end would: written to a WAV file, drained from the peer.
		wav_args=(--wav "$scratch/audio.wav")
		theirs+=(--drain-audio)
	fi
	ours=("${args[@]}" --bench "${wav_args[@]}")
	: >"$scratch/ours"
	: >"$scratch/theirs"
	for ((i = 0; i < reps; i++)); do
		"${pin[@]}" "$headless" "${ours[@]}" </dev/null 2>/dev/null | fps_of >>"$scratch/ours"
		"${pin[@]}" "$peer" "${theirs[@]}" </dev/null 2>/dev/null | fps_of >>"$scratch/theirs"
	done
	a=$(median <"$scratch/ours")
	b=$(median <"$scratch/theirs")
	ir=-
	if command -v valgrind >/dev/null; then
		read_workload "$w" "$scratch" "$cg_frames"
		ir=$(ir_per_frame "${args[@]}" --bench "${wav_args[@]}")
	fi
	printf '%-14s %8d %12.1f %12.1f %8.2f %13s\n' "$name" "$frames" "$a" "$b" \
		"$(awk -v a="$a" -v b="$b" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$ir"
done

echo
"${pin[@]}" "$build/marvelo_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
	</dev/null 2>/dev/null | grep -E '^(BM_|Benchmark|-)'
