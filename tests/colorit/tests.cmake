# The screen-matching tests run the project's two-screen programs.
if(TARGET test_colorit)
  add_dependencies(test_colorit gbrom_screens_by_tile_data gbrom_screens_by_map)
endif()
