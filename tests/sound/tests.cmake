# The tone ROM test reads build/roms/sound_tones.gb, so the ROM is built before the tests.
if(TARGET test_sound AND TARGET gbrom_sound_tones)
  add_dependencies(test_sound gbrom_sound_tones)
endif()
