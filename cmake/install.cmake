# cmake --install BUILD --prefix P: the programs in games/ (Debian's place for the games
# section), the libretro core in lib/TRIPLET/libretro/ with RetroArch's core-info file in
# share/libretro/info/ (where Debian's RetroArch looks for both), the man pages gzipped, the
# desktop entry with its icon, and share/doc/marvelo (README, script reference, colour demo,
# copyright and changelog).
# The licence named in the RetroArch core-info file (LICENSE at the root).
set(MARVELO_LICENSE "MIT")
# Named as maintainer in the Debian package, its changelog and copyright file. A packager sets
# an address of their own; the default only has the form lintian accepts.
set(MARVELO_PACKAGE_CONTACT "marvelo developers <marvelo@example.org>" CACHE STRING
  "Maintainer (name <address>) named in the Debian package")

set(MARVELO_BINDIR games CACHE STRING "Install folder of the programs, below the prefix")
# Debian's RetroArch reads cores from /usr/lib/TRIPLET/libretro/; CMake knows the triplet from
# the compiler (or the cross toolchain file sets it).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(marvelo_core_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro)
else()
  set(marvelo_core_dir lib/libretro)
endif()
set(MARVELO_LIBRETRO_DIR ${marvelo_core_dir} CACHE STRING
  "Install folder of the libretro core, below the prefix")

# marvelo_gzip(IN OUT): OUT is IN compressed as Debian wants (gzip -9n: no name, no time stamp,
# so the package is reproducible), remade when IN changes.
set(marvelo_gzipped "")
function(marvelo_gzip in out)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9nc ${in} > ${out} DEPENDS ${in} VERBATIM)
  set(marvelo_gzipped ${marvelo_gzipped} ${out} PARENT_SCOPE)
endfunction()

set(marvelo_doc share/doc/marvelo)
if(TARGET marvelo)
  install(TARGETS marvelo RUNTIME DESTINATION ${MARVELO_BINDIR})
  configure_file(${CMAKE_SOURCE_DIR}/man/marvelo.6.in ${CMAKE_BINARY_DIR}/man/marvelo.6 @ONLY)
  marvelo_gzip(${CMAKE_BINARY_DIR}/man/marvelo.6 ${CMAKE_BINARY_DIR}/man/marvelo.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/marvelo.6.gz DESTINATION share/man/man6)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/marvelo.desktop DESTINATION share/applications)
  foreach(size 32 64)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/marvelo-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME marvelo.png)
  endforeach()
endif()
if(TARGET marvelo-headless)
  install(TARGETS marvelo-headless RUNTIME DESTINATION ${MARVELO_BINDIR})
  configure_file(${CMAKE_SOURCE_DIR}/man/marvelo-headless.6.in
    ${CMAKE_BINARY_DIR}/man/marvelo-headless.6 @ONLY)
  marvelo_gzip(${CMAKE_BINARY_DIR}/man/marvelo-headless.6
    ${CMAKE_BINARY_DIR}/man/marvelo-headless.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/marvelo-headless.6.gz DESTINATION share/man/man6)
endif()
if(TARGET marvelo_libretro)
  install(TARGETS marvelo_libretro LIBRARY DESTINATION ${MARVELO_LIBRETRO_DIR})
  if(MARVELO_LIBZIP)
    set(MARVELO_ARCHIVE_SCRIPT_PLACES "beside the archive or inside it")
  else()
    set(MARVELO_ARCHIVE_SCRIPT_PLACES "beside the archive")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/src/libretro/marvelo_libretro.info.in
    ${CMAKE_BINARY_DIR}/marvelo_libretro.info @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/marvelo_libretro.info DESTINATION share/libretro/info)
endif()

# The documents: the README with its pictures, and every docs/*.md (the script reference).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${marvelo_doc})
# They keep the README's relative links: docs/ beside it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${marvelo_doc}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(TARGET gbrom_demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo/demo.gb ${CMAKE_SOURCE_DIR}/demo/demo.gb.pal.ini
    ${CMAKE_SOURCE_DIR}/demo/README.md DESTINATION ${marvelo_doc}/demo)
endif()
# The licence as Debian's machine-readable copyright file, and the changelog.
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
marvelo_gzip(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${marvelo_doc})
add_custom_target(marvelo_gzipped_files ALL DEPENDS ${marvelo_gzipped})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
  RENAME marvelo)
