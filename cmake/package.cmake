# cpack -G DEB (from a Release build): marvelo_VERSION_ARCH.deb with what install() puts in place,
# under /usr, its runtime dependencies found by dpkg-shlibdeps from the shared libraries it links.
set(MARVELO_PACKAGE_CONTACT "marvelo developers <marvelo@localhost>" CACHE STRING
  "Maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME marvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MARVELO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Game Boy emulator that colours every tile by script")
set(CPACK_PACKAGE_DESCRIPTION
  "marvelo runs monochrome Game Boy (DMG) cartridges on small Linux handhelds with a 320x240
screen, drawing every background, window and sprite tile with its own colours, chosen per
screen by a small script beside the ROM. The package holds the SDL program marvelo, the
headless runner marvelo-headless and the libretro core marvelo_libretro.so with its
RetroArch core-info file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
