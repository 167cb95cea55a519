# Game Boy programs of the project's own, assembled with sdcc's sdasgb, linked with sdldgb and
# turned into 32 KiB images by makebin.
find_program(SDASGB sdasgb)
find_program(SDLDGB sdldgb)
find_program(MAKEBIN makebin)

# marvelo_gb_rom(NAME SOURCE OUTPUT_DIR [makebin options...]) builds OUTPUT_DIR/NAME.gb.
function(marvelo_gb_rom name source outdir)
  if(NOT SDASGB OR NOT SDLDGB OR NOT MAKEBIN)
    message(FATAL_ERROR "sdcc's sdasgb, sdldgb and makebin are needed to build ${name}.gb")
  endif()
  set(work ${CMAKE_BINARY_DIR}/gbrom/${name})
  # Files a program pulls in with .include, found beside it or in the shared test folder.
  get_filename_component(source_dir ${source} DIRECTORY)
  file(GLOB includes CONFIGURE_DEPENDS ${source_dir}/*.inc ${CMAKE_SOURCE_DIR}/tests/support/*.inc)
  add_custom_command(
    OUTPUT ${outdir}/${name}.gb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work} ${outdir}
    COMMAND ${SDASGB} -plosgff -o ${work}/${name}.rel ${source}
    COMMAND ${SDLDGB} -i ${work}/${name}.ihx ${work}/${name}.rel
    COMMAND ${MAKEBIN} -Z ${ARGN} ${work}/${name}.ihx ${outdir}/${name}.gb
    DEPENDS ${source} ${includes}
    COMMENT "Assembling ${name}.gb")
  add_custom_target(gbrom_${name} ALL DEPENDS ${outdir}/${name}.gb)
endfunction()

# The rest are the test ROMs.
if(NOT MARVELO_TESTS)
  return()
endif()

# Every tests/roms/NAME.s becomes build/roms/NAME.gb (no mapper, 32 KiB).
file(GLOB test_rom_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/roms/*.s)
foreach(src ${test_rom_sources})
  get_filename_component(name ${src} NAME_WE)
  string(TOUPPER ${name} title)
  string(SUBSTRING ${title} 0 11 title)
  marvelo_gb_rom(${name} ${src} ${CMAKE_BINARY_DIR}/roms -yn ${title})
endforeach()
