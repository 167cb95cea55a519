# Zig's clang with the musl C library and libc++ it carries, for handheld systems whose C library
# is musl (OpenDingux). Debian ships musl for these processors but no musl C++ runtime; Zig builds
# both for the target itself. scripts/musl.sh sets it all up:
#   -DMARVELO_ZIG=/path/to/zig -DMARVELO_ZIG_TARGET=mipsel-linux-musl -DMARVELO_ZIG_CPU=mips32r2
#   -DMARVELO_MUSL_SYSROOT=DIR (the target's static libraries and .pc files, in DIR/usr)
# The C++ runtime is always linked statically; programs link the C library dynamically (loader
# /lib/ld-musl-ARCH.so.1) unless they add -static.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARVELO_ZIG MARVELO_ZIG_TARGET MARVELO_ZIG_CPU
  MARVELO_MUSL_SYSROOT)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${MARVELO_ZIG_TARGET}")

# CMake wants one program per tool: small wrappers that call zig with the target.
set(zig_bin "${MARVELO_MUSL_SYSROOT}/zig-bin")
set(zig_cpu "")
if(MARVELO_ZIG_CPU)
  set(zig_cpu "-mcpu=${MARVELO_ZIG_CPU}")
endif()
foreach(tool cc c++ ar ranlib)
  set(flags "")
  if(tool STREQUAL "cc" OR tool STREQUAL "c++")
    set(flags "-target ${MARVELO_ZIG_TARGET} ${zig_cpu}")
  endif()
  set(text "#!/bin/sh\nexec '${MARVELO_ZIG}' ${tool} ${flags} \"$@\"\n")
  if(EXISTS "${zig_bin}/${tool}")
    file(READ "${zig_bin}/${tool}" old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${zig_bin}/${tool}" "${text}")
    file(CHMOD "${zig_bin}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
set(CMAKE_C_COMPILER "${zig_bin}/cc")
set(CMAKE_CXX_COMPILER "${zig_bin}/c++")
set(CMAKE_AR "${zig_bin}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${zig_bin}/ranlib" CACHE FILEPATH "" FORCE)

# Libraries and headers only from the target's sysroot; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${MARVELO_MUSL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${MARVELO_MUSL_SYSROOT}/usr/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MARVELO_MUSL_SYSROOT}")
# The static libraries of the sysroot come first.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .so)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(qemu_arch ${CMAKE_SYSTEM_PROCESSOR})
  if(qemu_arch STREQUAL "arm")
    set(qemu_arch arm)
  endif()
  find_program(MARVELO_QEMU_PROGRAM qemu-${qemu_arch})
  if(MARVELO_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVELO_QEMU_PROGRAM})
  endif()
endif()
