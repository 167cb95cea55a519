# The battery test ROM again as an MBC1+RAM+battery cartridge with one 8 KiB RAM bank.
marvelo_gb_rom(sram_writer_battery ${CMAKE_SOURCE_DIR}/tests/roms/sram_writer.s
  ${CMAKE_BINARY_DIR}/roms -yn SRAMWRITER -yt 0x03 -ya 1)
