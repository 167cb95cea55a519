# libFuzzer targets, built only in a clang build with -DMARVELO_FUZZ=ON (see scripts/fuzz.sh).
# Every fuzz/NAME_fuzz.cpp becomes the program NAME_fuzz.
target_compile_options(marvelo_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_options(marvelo_core PUBLIC -fsanitize=address,undefined)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src ${fuzz_sources})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE marvelo_core)
endforeach()
