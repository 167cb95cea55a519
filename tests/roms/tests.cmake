# The timing and LCD ROM tests read build/roms/*.gb, so the ROMs are built before the tests.
foreach(rom ly144_wait_vblank_irq timer_read_cycle ei_delay joypad_both_groups timer_quirks halt_bug
    hblank_split lcd_off_copy boot_logo lcd_off_on_loop frame_end_switch_on oam_dma_bus)
  if(TARGET test_roms AND TARGET gbrom_${rom})
    add_dependencies(test_roms gbrom_${rom})
  endif()
endforeach()
