# Debian's cross compiler for 32-bit ARM with hardware floating point (armhf, ARMv7-A); see the README for the handhelds it covers.
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake; scripts/cross.sh sets it all up.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MARVELO_CROSS_TRIPLET arm-linux-gnueabihf)
set(MARVELO_QEMU qemu-arm)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
