# marvelo_libretro.so: the emulator core as a libretro core, for RetroArch and other frontends.
# Only the retro_* functions are exported; the core's own names stay inside the library, so a
# frontend (or a test program that links the core itself) never binds to them.
# A fuzz build links its sanitizer runtime into programs only, so the library is left out there.
if(MARVELO_FUZZ)
  return()
endif()
file(GLOB MARVELO_LIBRETRO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/libretro/*.cpp)
add_library(marvelo_libretro MODULE ${MARVELO_LIBRETRO_SOURCES})
set_target_properties(marvelo_libretro PROPERTIES
  PREFIX ""
  OUTPUT_NAME marvelo_libretro
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/libretro/exports.map)
target_compile_definitions(marvelo_libretro PRIVATE MARVELO_VERSION="${PROJECT_VERSION}")
target_link_libraries(marvelo_libretro PRIVATE marvelo_code marvelo_core_pic)
target_link_options(marvelo_libretro PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/libretro/exports.map -Wl,--no-undefined)
if(MARVELO_LIBZIP)
  target_compile_definitions(marvelo_libretro PRIVATE MARVELO_HAVE_LIBZIP)
  target_include_directories(marvelo_libretro PRIVATE ${MARVELO_LIBZIP_INCLUDE_DIR})
  target_link_libraries(marvelo_libretro PRIVATE ${MARVELO_LIBZIP_LIBRARY})
endif()
