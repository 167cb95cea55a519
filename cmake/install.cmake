# cmake --install BUILD --prefix P: the programs, the libretro core with RetroArch's core-info
# file, the man pages and share/doc/marvelo (README, the script reference, the colour demo).
# The licence named in the RetroArch core-info file (LICENSE at the root).
set(MARVELO_LICENSE "MIT")

if(TARGET marvelo)
  install(TARGETS marvelo RUNTIME DESTINATION bin)
  configure_file(${CMAKE_SOURCE_DIR}/man/marvelo.6.in ${CMAKE_BINARY_DIR}/man/marvelo.6 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/marvelo.6 DESTINATION share/man/man6)
endif()
if(TARGET marvelo-headless)
  install(TARGETS marvelo-headless RUNTIME DESTINATION bin)
  configure_file(${CMAKE_SOURCE_DIR}/man/marvelo-headless.6.in
    ${CMAKE_BINARY_DIR}/man/marvelo-headless.6 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/marvelo-headless.6 DESTINATION share/man/man6)
endif()
if(TARGET marvelo_libretro)
  install(TARGETS marvelo_libretro LIBRARY DESTINATION lib/libretro)
  configure_file(${CMAKE_SOURCE_DIR}/src/libretro/marvelo_libretro.info.in
    ${CMAKE_BINARY_DIR}/marvelo_libretro.info @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/marvelo_libretro.info DESTINATION share/libretro/info)
endif()

# The documents: the README with its pictures, and every docs/*.md (the script reference).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/marvelo)
# They keep the README's relative links: docs/ beside it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/marvelo/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(TARGET gbrom_demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo/demo.gb ${CMAKE_SOURCE_DIR}/demo/demo.gb.pal.ini
    ${CMAKE_SOURCE_DIR}/demo/README.md DESTINATION share/doc/marvelo/demo)
endif()
