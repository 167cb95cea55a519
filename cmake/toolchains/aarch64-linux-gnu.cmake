# Debian's cross compiler for 64-bit ARM (arm64, ARMv8-A); see the README for the handhelds it covers.
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake; scripts/cross.sh sets it all up.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MARVELO_CROSS_TRIPLET aarch64-linux-gnu)
set(MARVELO_QEMU qemu-aarch64)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
