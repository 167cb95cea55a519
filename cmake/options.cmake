# marvelo_part(NAME DOC FOUND): the option NAME, ON by default when FOUND is true. The caller
# looks for a part's dependencies only while NAME is not yet set, so an option given as OFF
# looks for nothing.
function(marvelo_part name doc found)
  if(found)
    set(default ON)
  else()
    set(default OFF)
    message(STATUS "${name} is OFF by default: ${ARGN}")
  endif()
  option(${name} "${doc}" ${default})
endfunction()

if(NOT DEFINED MARVELO_TOOLS)
  find_package(PNG QUIET)
  marvelo_part(MARVELO_TOOLS "Build marvelo-headless (needs libpng)" "${PNG_FOUND}"
    "libpng not found")
endif()

if(NOT DEFINED MARVELO_SHELL)
  find_package(PkgConfig QUIET)
  set(sdl_found FALSE)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(SDL12 QUIET sdl)
    set(sdl_found ${SDL12_FOUND})
  endif()
  marvelo_part(MARVELO_SHELL "Build the SDL 1.2 program marvelo (needs SDL 1.2)"
    "${sdl_found}" "SDL 1.2 (pkg-config sdl) not found")
endif()

option(MARVELO_LIBRETRO "Build the libretro core marvelo_libretro.so" ON)

# libzip lets the libretro core read a colour script packed in a zipped ROM; without it the core
# finds scripts beside the ROM and beside the archive only. Found by path, so a core built with
# only the compiler looks for no other program.
if(MARVELO_LIBRETRO AND NOT DEFINED MARVELO_LIBZIP)
  find_path(MARVELO_LIBZIP_INCLUDE_DIR zip.h)
  find_library(MARVELO_LIBZIP_LIBRARY zip)
  set(libzip_found FALSE)
  if(MARVELO_LIBZIP_INCLUDE_DIR AND MARVELO_LIBZIP_LIBRARY)
    set(libzip_found TRUE)
  endif()
  marvelo_part(MARVELO_LIBZIP "Read colour scripts inside zipped ROMs in the libretro core (libzip)"
    "${libzip_found}" "libzip (zip.h, libzip.so) not found")
endif()

if(NOT DEFINED MARVELO_TESTS)
  set(tests_found FALSE)
  if(MARVELO_TOOLS)
    find_package(GTest QUIET)
    find_program(SDASGB sdasgb)
    find_program(SDLDGB sdldgb)
    find_program(MAKEBIN makebin)
    if(GTest_FOUND AND SDASGB AND SDLDGB AND MAKEBIN)
      set(tests_found TRUE)
    endif()
  endif()
  marvelo_part(MARVELO_TESTS "Build the unit and ROM tests (needs GoogleTest, sdcc, MARVELO_TOOLS)"
    "${tests_found}" "GoogleTest, sdcc or MARVELO_TOOLS missing")
endif()

# The fuzz build instruments the whole core, so it is never switched on by itself.
option(MARVELO_FUZZ "Build the libFuzzer targets (needs clang; see scripts/fuzz.sh)" OFF)

if(MARVELO_TESTS AND NOT MARVELO_TOOLS)
  message(FATAL_ERROR "MARVELO_TESTS needs MARVELO_TOOLS: the tests run marvelo-headless")
endif()
