# cpack -G DEB (from a Release build): marvelo_VERSION_ARCH.deb with what install() puts in place,
# under /usr (programs in /usr/games for the games section), its runtime dependencies found by
# dpkg-shlibdeps from the shared libraries it links.
set(CPACK_PACKAGE_NAME marvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MARVELO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Game Boy emulator that colours every tile by script")
# Debian wants the long description's lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "marvelo runs monochrome Game Boy (DMG) cartridges on small Linux handhelds
with a 320x240 screen, drawing every background, window and sprite tile with
its own colours, chosen per screen by a small script beside the ROM.
The package holds the SDL program marvelo, the headless runner
marvelo-headless and the libretro core marvelo_libretro.so with its
RetroArch core-info file, so RetroArch offers it for Game Boy games.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# A cross build whose target libraries are no installed packages turns this off and names
# CPACK_DEBIAN_PACKAGE_DEPENDS itself.
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS retroarch)
set(CPACK_STRIP_FILES ON)
configure_file(${CMAKE_SOURCE_DIR}/cmake/strip_notes.cmake.in ${CMAKE_BINARY_DIR}/strip_notes.cmake
  @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/strip_notes.cmake)
include(CPack)
