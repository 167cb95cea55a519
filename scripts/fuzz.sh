#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
# A file fuzz/NAME.seconds gives one target a longer run when SECONDS is 60 or more.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "clang++ not found: fuzz targets skipped"; exit 0; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMARVELO_FUZZ=ON -DMARVELO_TESTS=OFF
targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$(nproc)" --target $targets
failed=0
for target in build-fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=""
  [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
  [ -f "fuzz/$name.seeds" ] && seeds="$seeds $(cat "fuzz/$name.seeds" | sed "s|^\.\./shared|$(pwd)/../shared|")"
  run_seconds=$seconds
  [ -f "fuzz/$name.seconds" ] && [ "$seconds" -ge 60 ] && run_seconds=$(cat "fuzz/$name.seconds")
  echo "== $name for $run_seconds s =="
  # The fuzzer reads no console input: diagnostics that wait for a key get end of file at once.
  log=build-fuzz/$name.log
  if ! "$target" -max_total_time="$run_seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
    "$corpus" $seeds </dev/null >"$log" 2>&1; then
    tail -60 "$log"
    echo "$name found a fault (log in $log)"
    failed=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::)' "$log" | tail -12
  fi
done
exit $failed
