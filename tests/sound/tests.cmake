# The tone ROM test reads build/roms/sound_tones.gb and the frame test frame_end_switch_on.gb, so
# the ROMs are built before the tests.
if(TARGET test_sound AND TARGET gbrom_sound_tones)
  add_dependencies(test_sound gbrom_sound_tones)
endif()
if(TARGET test_sound AND TARGET gbrom_frame_end_switch_on)
  add_dependencies(test_sound gbrom_frame_end_switch_on)
endif()
