# The benchmark workloads, sourced by bench.sh and hashes.sh after they set `build` (the
# Release build folder, whose demo/demo.gb is the colour demo; MARVELO_DEMO_ROM overrides it).
# Each entry: NAME|ROM|FRAMES|INPUT SPEC|WAV (1: write audio to a file)|COLOUR SCRIPT
# A colour script is run beside a copy of the ROM (ROM.pal.ini), so the same game runs with and
# without colours; the mGBA peer always runs the ROM itself.
here_workloads=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
shared=${MARVELO_SHARED_DIR:-$(cd "$here_workloads/../../shared" && pwd)}
demo_rom=${MARVELO_DEMO_ROM:-$build/demo/demo.gb}  # with demo.gb.pal.ini beside it

# Presses BUTTONS in turn, one every STEP frames from FIRST to LAST, each held HOLD frames.
press_cycle() {
	local first=$1 last=$2 step=$3 hold=$4
	shift 4
	local buttons=("$@") spec="" i=0 f
	for ((f = first; f <= last; f += step)); do
		local b=${buttons[i % ${#buttons[@]}]}
		spec+=",$f:$b,$((f + hold)):-$b"
		i=$((i + 1))
	done
	echo "${spec#,}"
}

input_2048="60:start,66:-start,$(press_cycle 120 3570 30 6 left up right down)"
input_snake="10:start,14:-start,$(press_cycle 75 3570 45 5 up left down right)"
workloads=(
	"cpu_instrs|$shared/testroms/blargg/cpu_instrs/cpu_instrs.gb|3600||0|"
	"2048|$shared/games/2048-wyattferguson/2048.gb|3600|$input_2048|0|"
	"snake|$shared/games/gb_raw_snake/snake.gb|3600|$input_snake|0|"
	"effects_test|$shared/games/gbt-player-demos/effects_test.gb|3600||1|"
	"demo|$demo_rom|3600|$(press_cycle 150 3450 330 2 start)|0|"
	"2048_colour|$shared/games/2048-wyattferguson/2048.gb|3600|$input_2048|0|$here_workloads/scripts/2048.gb.pal.ini"
	"snake_colour|$shared/games/gb_raw_snake/snake.gb|3600|$input_snake|0|$here_workloads/scripts/snake.gb.pal.ini"
)

# Reads workload ENTRY into name, rom (what marvelo runs), peer_rom (what the peer runs),
# frames, input, wav and args (marvelo-headless's ROM, --frames and --input for FRAMES frames,
# default the workload's). A workload with a colour script gets its ROM copied to
# SCRATCH/NAME with the script beside it.
read_workload() {
	local entry=$1 scratch=$2 script
	IFS='|' read -r name rom frames input wav script <<<"$entry"
	peer_rom=$rom
	if [ -n "$script" ]; then
		mkdir -p "$scratch/$name"
		cp "$rom" "$scratch/$name/" && cp "$script" "$scratch/$name/$(basename "$rom").pal.ini"
		rom=$scratch/$name/$(basename "$rom")
	fi
	args=("$rom" --frames "${3:-$frames}")
	[ -n "$input" ] && args+=(--input "$input")
	return 0
}
