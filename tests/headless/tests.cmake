# test_headless runs marvelo-headless on a fixture ROM of tests/roms.
if(TARGET test_headless)
  add_dependencies(test_headless gbrom_tilemap_cells gbrom_sram_writer_battery gbrom_screens_by_scroll)
endif()
# The tile placement by line is tested on its own, without a run.
if(TARGET test_headless)
  target_sources(test_headless PRIVATE ${CMAKE_SOURCE_DIR}/tools/headless/screen_tiles.cpp)
endif()
