# The colour demo: demo/demo.s as build/demo/demo.gb, with its colour script beside it
# (the script is found as the ROM path + ".pal.ini").
marvelo_gb_rom(demo ${CMAKE_SOURCE_DIR}/demo/demo.s ${CMAKE_BINARY_DIR}/demo -yn MARVELODEMO)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/demo/demo.gb.pal.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/demo
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/demo/demo.gb.pal.ini
          ${CMAKE_BINARY_DIR}/demo/demo.gb.pal.ini
  DEPENDS ${CMAKE_SOURCE_DIR}/demo/demo.gb.pal.ini
  COMMENT "Copying demo.gb.pal.ini")
add_custom_target(demo_script ALL DEPENDS ${CMAKE_BINARY_DIR}/demo/demo.gb.pal.ini)
