# Shared by the toolchain files: Debian's cross compiler MARVELO_CROSS_TRIPLET-g++, the target's
# libraries from Debian's multiarch folders (/usr/lib/TRIPLET), and its programs run under
# qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MARVELO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MARVELO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MARVELO_CROSS_TRIPLET})

# pkg-config reads only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR}
  "/usr/lib/${MARVELO_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(MARVELO_QEMU_PROGRAM ${MARVELO_QEMU})
  # The programs find the target's C and C++ runtime in the multiarch folders where it is
  # installed (libstdc++6:ARCH); otherwise qemu takes the cross compiler's (/usr/TRIPLET).
  # With the latter, programs that fork hang or crash under qemu 7.2 on ARM.
  if(MARVELO_QEMU_PROGRAM AND EXISTS /usr/lib/${MARVELO_CROSS_TRIPLET}/libstdc++.so.6)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVELO_QEMU_PROGRAM})
  elseif(MARVELO_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVELO_QEMU_PROGRAM} -L /usr/${MARVELO_CROSS_TRIPLET})
  endif()
endif()
