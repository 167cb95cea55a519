#!/bin/sh
# Installs what is missing, builds the normal and the sanitizer build, and runs every test in both.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc)
for variant in build build-asan; do
  sanitize=OFF
  [ "$variant" = build-asan ] && sanitize=ON
  cmake -S . -B "$variant" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVELO_SANITIZE=$sanitize
  cmake --build "$variant" -j "$jobs"
done
for variant in build build-asan; do
  echo "== tests in $variant =="
  ctest --test-dir "$variant" --output-on-failure -j "$jobs" --timeout 1500
done
echo "== fuzz targets =="
./scripts/fuzz.sh 60
