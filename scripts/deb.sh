#!/bin/sh
# Builds the Debian package from a Release build in build-release/ and checks it with lintian:
# any error or warning fails (informational tags are listed). With --install it then installs
# the package with apt and runs the RetroArch tests of build/ against the installed core, which
# RetroArch finds by name in its own core folder.
# usage: scripts/deb.sh [--install]
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVELO_TESTS=OFF >/dev/null
cmake --build build-release -j "$jobs"
(cd build-release && rm -f marvelo_*.deb && cpack -G DEB)
deb=$(ls build-release/marvelo_*.deb)
echo "== lintian $deb =="
lintian --pedantic --info --display-info --fail-on error,warning "$deb"
echo "lintian: no errors, no warnings"
[ "${1:-}" = "--install" ] || exit 0

echo "== install $deb, RetroArch tests against the installed core =="
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --reinstall "./$deb"
core_dir=$(sed -n 's/^libretro_directory = "\(.*\)"/\1/p' /etc/retroarch.cfg)
[ -f "$core_dir/marvelo_libretro.so" ] || { echo "the core is not in $core_dir"; exit 1; }
MARVELO_RETROARCH_CORE=marvelo ctest --test-dir build -j "$jobs" --output-on-failure \
  -R '^RetroArchRun\.'
