# Hostile input: the bad-file table (test_hostile) runs both programs; the soak runs every shared
# ROM for 20000 frames with states saved and loaded, in the sanitizer build only.
set(hostile_dir ${CMAKE_CURRENT_LIST_DIR})
marvelo_gb_rom(sram_churn ${hostile_dir}/roms/sram_churn.s ${CMAKE_BINARY_DIR}/roms/hostile
  -yn SRAMCHURN -yt 0x03 -ya 4)

if(TARGET test_hostile)
  find_program(HOSTILE_XVFB Xvfb)
  if(TARGET marvelo AND HOSTILE_XVFB)
    target_compile_definitions(test_hostile PRIVATE MARVELO_PROGRAM="$<TARGET_FILE:marvelo>"
      MARVELO_XVFB="${HOSTILE_XVFB}")
    add_dependencies(test_hostile marvelo)
  endif()
endif()

if(MARVELO_SANITIZE)
  set(soak_frames 20000)
  file(GLOB_RECURSE soak_roms ${MARVELO_SHARED_DIR}/testroms/*.gb ${MARVELO_SHARED_DIR}/games/*.gb)
  list(SORT soak_roms)
  foreach(rom ${soak_roms})
    get_filename_component(name ${rom} NAME_WE)
    string(MAKE_C_IDENTIFIER ${name} name)
    set(expect "")
    # Blargg's test ROMs report on the link port, even with every load rewinding them; the
    # sound tests write their text to cartridge RAM instead, which the battery file keeps.
    if(rom MATCHES "/blargg/dmg_sound/")
      set(expect --battery-text Passed)
    elseif(rom MATCHES "/blargg/")
      set(expect --serial Passed)
    endif()
    add_test(NAME Soak_${name}_RunsWithStatesRewinding
      COMMAND bash ${hostile_dir}/soak.sh $<TARGET_FILE:marvelo-headless> ${rom} ${soak_frames}
        ${expect})
    set_tests_properties(Soak_${name}_RunsWithStatesRewinding PROPERTIES LABELS soak TIMEOUT 300)
  endforeach()
  add_test(NAME Soak_SramChurn_BatteryFileHoldsTheFinalRam
    COMMAND bash ${hostile_dir}/soak.sh $<TARGET_FILE:marvelo-headless>
      ${CMAKE_BINARY_DIR}/roms/hostile/sram_churn.gb ${soak_frames} --churn-battery)
  set_tests_properties(Soak_SramChurn_BatteryFileHoldsTheFinalRam PROPERTIES LABELS soak
    TIMEOUT 300)
endif()
