# The benchmark workloads, sourced by bench.sh and hashes.sh.
# Each entry: NAME|ROM (under the shared folder)|FRAMES|INPUT SPEC|WAV (1: write audio to a file)
shared=${MARVELO_SHARED_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../shared" && pwd)}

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

workloads=(
	"cpu_instrs|$shared/testroms/blargg/cpu_instrs/cpu_instrs.gb|3600||0"
	"2048|$shared/games/2048-wyattferguson/2048.gb|3600|60:start,66:-start,$(press_cycle 120 3570 30 6 left up right down)|0"
	"snake|$shared/games/gb_raw_snake/snake.gb|3600|10:start,14:-start,$(press_cycle 75 3570 45 5 up left down right)|0"
	"effects_test|$shared/games/gbt-player-demos/effects_test.gb|3600||1"
)
