# The LCD ROM tests read build/roms/*.gb, so those ROMs are built before the tests.
foreach(rom hblank_split lcd_off_copy boot_logo lcd_off_on_loop)
  if(TARGET test_roms AND TARGET gbrom_${rom})
    add_dependencies(test_roms gbrom_${rom})
  endif()
endforeach()
