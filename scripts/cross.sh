#!/bin/sh
# Builds the core, marvelo-headless and the libretro core (and the SDL program where the target's
# SDL package installs) for another processor into build-ARCH/ (Release), packs them as the
# target's Debian package (build-ARCH/marvelo_VERSION_DEBARCH.deb, stripped), and runs the core's
# tests under qemu-user. Installs what is missing from Debian first.
# usage: scripts/cross.sh aarch64|armhf|mipsel [ctest options...]
set -eu
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  aarch64) triplet=aarch64-linux-gnu debarch=arm64 qemu=qemu-aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf debarch=armhf qemu=qemu-arm ;;
  mipsel) triplet=mipsel-linux-gnu debarch=mipsel qemu=qemu-mipsel ;;
  *) echo "usage: scripts/cross.sh aarch64|armhf|mipsel [ctest options...]" >&2; exit 2 ;;
esac
shift
build=build-$arch
sysroot=$(pwd)/$build/sysroot
jobs=${JOBS:-$(nproc)}

./scripts/deps.sh
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
apt_install() {
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$@"
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The cross compiler, qemu-user and the target's libraries (Debian multiarch).
need=""
for p in "g++-$triplet" qemu-user; do installed "$p" || need="$need $p"; done
if ! dpkg --print-foreign-architectures | grep -qx "$debarch"; then
  $sudo_cmd dpkg --add-architecture "$debarch"
  $sudo_cmd apt-get update -qq
fi
[ -z "$need" ] || apt_install $need
# libpng and the C++ runtime for the target: the multiarch packages, or, where they cannot be
# installed beside the host's C library (a target whose updates lag behind the host's), libpng
# unpacked into the sysroot and the cross compiler's runtime.
mkdir -p "$sysroot"
png_unpacked=""
installed "libstdc++6:$debarch" || apt_install "libstdc++6:$debarch" || true
if ! installed "libpng-dev:$debarch" && ! apt_install "libpng-dev:$debarch"; then
  echo "libpng-dev:$debarch does not install beside the host's packages: unpacking it into $sysroot"
  if [ ! -f "$sysroot/usr/include/png.h" ]; then
    (cd "$sysroot" && apt-get download "libpng-dev:$debarch" "libpng16-16:$debarch" \
      "zlib1g:$debarch" "zlib1g-dev:$debarch" && for deb in ./*.deb; do dpkg-deb -x "$deb" .; done &&
      rm -f ./*.deb)
  fi
  # Links that name a file by its absolute path on the target point into the sysroot, so
  # the linker takes the shared libz and not libz.a.
  find "$sysroot" -type l | while read -r link; do
    to=$(readlink "$link")
    case "$to" in "$sysroot"/*) ;; /*) ln -sfn "$sysroot$to" "$link" ;; esac
  done
  png_unpacked=unpacked
fi
shell=ON
installed "libsdl1.2-compat-dev:$debarch" || apt_install "libsdl1.2-compat-dev:$debarch" || shell=OFF
[ "$shell" = ON ] || echo "libsdl1.2-compat-dev:$debarch does not install: the SDL program is left out"

toolchain=$(pwd)/cmake/toolchains/$triplet.cmake
# GoogleTest for the target, built from Debian's source package.
if [ ! -f "$sysroot/usr/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$sysroot/usr" >/dev/null
  cmake --build "$build/googletest" -j "$jobs"
  cmake --install "$build/googletest" >/dev/null
fi

# The toolchain file picks how qemu runs the programs; unpacked libraries are found by the linker
# through the prefix and by the target's loader through LD_LIBRARY_PATH, which qemu sets.
emulator="" linkpath="" nodeps="" depends="" zlib=""
if [ -n "$png_unpacked" ]; then
  nodeps="-DCPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF"
  depends="libc6, libgcc-s1, libpng16-16, libstdc++6, zlib1g"
  [ "$shell" = ON ] && depends="$depends, libsdl1.2debian"
  libs=$sysroot/usr/lib/$triplet:$sysroot/lib/$triplet
  emulator="-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v "$qemu");-L;/usr/$triplet;-E;LD_LIBRARY_PATH=$libs"
  linkpath="-DCMAKE_EXE_LINKER_FLAGS=-Wl,-rpath-link,$libs"
  zlib="-DZLIB_LIBRARY_RELEASE=$sysroot/usr/lib/$triplet/libz.so"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$sysroot/usr" \
  ${emulator:+"$emulator"} ${linkpath:+"$linkpath"} ${nodeps:+"$nodeps"} ${zlib:+"$zlib"} \
  ${depends:+"-DCPACK_DEBIAN_PACKAGE_DEPENDS=$depends"} \
  -DMARVELO_SHELL=$shell -DMARVELO_TOOLS=ON -DMARVELO_LIBRETRO=ON -DMARVELO_TESTS=ON
cmake --build "$build" -j "$jobs"
file "$build/marvelo-headless" "$build/marvelo_libretro.so"
# The target's Debian package, its programs stripped. dpkg-shlibdeps finds the dependencies
# where the target's libraries are installed packages; unpacked ones it cannot see, so the
# package then names them itself.
(cd "$build" && rm -f marvelo_*.deb && cpack -G DEB >/dev/null) ||
  { echo "cpack failed for $arch"; exit 1; }
ls -l "$build"/marvelo_*.deb

# The core's tests (the Blargg ROMs among them) and the shell's pacing and upscaler tests; the
# window program's, RetroArch's and the hostile-input tests need host programs and an X server,
# so they stay with the native build.
echo "== $arch tests under $qemu =="
start=$(date +%s)
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1500 \
  -L '^(colorit|core|cpu|dbg|demo|lcd|mbc|roms|save|shell|sound)$' "$@" || status=$?
echo "$arch tests under $qemu took $(($(date +%s) - start)) s"
exit $status
