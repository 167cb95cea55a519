# test_headless runs marvelo-headless on a fixture ROM of tests/roms.
if(TARGET test_headless)
  add_dependencies(test_headless gbrom_tilemap_cells gbrom_sram_writer_battery gbrom_screens_by_scroll)
endif()
