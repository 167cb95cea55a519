# Host helpers without SDL: the upscaler, PNG and WAV writers.
find_package(PNG REQUIRED)
add_library(marvelo_host STATIC
  ${CMAKE_SOURCE_DIR}/src/shell/upscale.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/png_writer.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/wav_writer.cpp)
target_include_directories(marvelo_host PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(marvelo_host PRIVATE marvelo_code PUBLIC PNG::PNG)

# The headless runner for tests, benchmarks and script authors.
add_executable(marvelo-headless
  ${CMAKE_SOURCE_DIR}/tools/headless/main.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/screen_tiles.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/screens.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/skeleton.cpp
  ${CMAKE_SOURCE_DIR}/tools/headless/tilemap.cpp)
target_link_libraries(marvelo-headless PRIVATE marvelo_code marvelo_core marvelo_host)
# A static program runs on a system without the libraries it was built with (the musl builds).
option(MARVELO_STATIC_HEADLESS "Link marvelo-headless statically" OFF)
if(MARVELO_STATIC_HEADLESS)
  target_link_options(marvelo-headless PRIVATE -static)
endif()
