# The SDL 1.2 program `marvelo`: the only target that sees SDL's include path.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL12 REQUIRED IMPORTED_TARGET sdl)

find_package(PNG REQUIRED)

file(GLOB marvelo_shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
# The screenshot writer and the small font are shared with the headless runner.
add_executable(marvelo ${marvelo_shell_sources} ${CMAKE_SOURCE_DIR}/tools/headless/png_writer.cpp)
target_include_directories(marvelo PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(marvelo PRIVATE marvelo_code marvelo_core PkgConfig::SDL12 PNG::PNG)
target_compile_definitions(marvelo PRIVATE MARVELO_VERSION="${PROJECT_VERSION}")

# Cartridges the end-to-end tests of the program run: a battery game and a tone.
if(MARVELO_TESTS)
  marvelo_gb_rom(battery_counter ${CMAKE_SOURCE_DIR}/tests/shell/roms/battery_counter.s
    ${CMAKE_BINARY_DIR}/roms/shell -yt 0x03 -ya 1 -yn BATTERYCNT)
  marvelo_gb_rom(square_tone ${CMAKE_SOURCE_DIR}/tests/shell/roms/square_tone.s
    ${CMAKE_BINARY_DIR}/roms/shell -yn SQUARETONE)
endif()
