# The end-to-end battery tests run this cartridge through marvelo-headless.
if(TARGET test_save)
  add_dependencies(test_save gbrom_sram_writer_battery)
endif()
