# Debian's cross compiler for little-endian 32-bit MIPS (mipsel, MIPS32r2); see the README for the handhelds it covers.
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mipsel-linux-gnu.cmake; scripts/cross.sh sets it all up.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(MARVELO_CROSS_TRIPLET mipsel-linux-gnu)
set(MARVELO_QEMU qemu-mipsel)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
