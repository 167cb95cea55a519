# End-to-end runs of the real marvelo program under a private X server (see e2e_lib.sh).
if(NOT TARGET marvelo)
  message(STATUS "MARVELO_SHELL is OFF: the end-to-end tests of marvelo are left out")
  return()
endif()
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
set(shell_e2e_dir ${CMAKE_CURRENT_LIST_DIR})
set(shell_e2e_env
  MARVELO=$<TARGET_FILE:marvelo>
  MARVELO_HEADLESS=$<TARGET_FILE:marvelo-headless>)
set(shell_roms ${CMAKE_BINARY_DIR}/roms)

function(marvelo_e2e_test name script)
  add_test(NAME ${name} COMMAND bash ${shell_e2e_dir}/${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${shell_e2e_env}" TIMEOUT 120)
endfunction()

marvelo_e2e_test(Shell_CommandLineUsageMissingRomAndVideoFailure e2e_cli.sh
  ${shell_roms}/shell/battery_counter.gb)
if(XVFB AND XDOTOOL AND IMPORT)
  marvelo_e2e_test(Shell_WindowShowsHeadlessPicture e2e_screen.sh
    ${MARVELO_SHARED_DIR}/testroms/blargg/instr_timing/instr_timing.gb 600 4)
  set_tests_properties(Shell_WindowShowsHeadlessPicture PROPERTIES SKIP_RETURN_CODE 77)
  marvelo_e2e_test(Shell_JoypadKeysReachGame e2e_joypad.sh ${shell_roms}/joypad_show.gb)
  marvelo_e2e_test(Shell_TabSpaceSavesTabShiftRestores e2e_state.sh
    ${shell_roms}/shell/battery_counter.gb)
  foreach(how backspace TERM INT SEGV)
    marvelo_e2e_test(Shell_QuitBy${how}WritesBatteryFile e2e_quit.sh
      ${shell_roms}/shell/battery_counter.gb ${how})
  endforeach()
  marvelo_e2e_test(Shell_DiskAudioSignedToneWithoutPopAtStartOrStop e2e_audio.sh
    ${shell_roms}/shell/square_tone.gb)
  # Alone, so that a loaded machine does not run the queue dry just before the stop: the tone's
  # silent half-wave would then end the sound before its ramp, which the check cannot tell apart.
  set_tests_properties(Shell_DiskAudioSignedToneWithoutPopAtStartOrStop PROPERTIES RUN_SERIAL TRUE)
  # The recorded sound of 12 s of a song (ending inside a note) against the headless output of the same frames.
  add_executable(audio_match ${shell_e2e_dir}/audio_match.cpp)
  marvelo_e2e_test(Shell_DiskAudioMatchesHeadlessOnsetsWithoutLoss e2e_audio_match.sh
    ${MARVELO_SHARED_DIR}/games/gbt-player-demos/effects_test.gb $<TARGET_FILE:audio_match> 12)
  # Alone, like the tone test: a loaded machine can starve the disk driver's thread.
  set_tests_properties(Shell_DiskAudioMatchesHeadlessOnsetsWithoutLoss PROPERTIES RUN_SERIAL TRUE
    SKIP_RETURN_CODE 77)
  marvelo_e2e_test(Shell_StartBehind300QueuedEventsWithinTwoFrames e2e_burst.sh
    ${shell_roms}/joypad_show.gb)
  marvelo_e2e_test(Shell_MenuSavesSlot3LoadsItBackAndTakesAScreenshot e2e_menu.sh
    ${shell_roms}/shell/battery_counter.gb)
  marvelo_e2e_test(Shell_FastForwardRunsFourFramesPerShownOne e2e_fast_forward.sh
    ${shell_roms}/joypad_show.gb)
  marvelo_e2e_test(Shell_FailedBatteryWriteSaidOnceAndShown e2e_battery_message.sh
    ${CMAKE_BINARY_DIR}/roms/sram_writer_battery.gb)
  marvelo_e2e_test(Shell_WarningRomWithInputAPipeOpensAndRuns e2e_pipe_warning.sh
    ${shell_roms}/shell/battery_counter.gb)
  if(TARGET demo_script)
    marvelo_e2e_test(Shell_ScreenDumpOfMenuAndMessageEqualsTheWindow e2e_screen_dump.sh
      ${CMAKE_BINARY_DIR}/demo/demo.gb ${CMAKE_BINARY_DIR}/demo/demo.gb.pal.ini)
    marvelo_e2e_test(Shell_MenuColoursOffGivesTheDefaultPalette e2e_colours.sh
      ${CMAKE_BINARY_DIR}/demo/demo.gb ${CMAKE_BINARY_DIR}/demo/demo.gb.pal.ini)
  endif()
  find_package(X11)
  if(X11_FOUND AND NOT CMAKE_CROSSCOMPILING)
    add_executable(close_window ${shell_e2e_dir}/close_window.cpp)
    target_link_libraries(close_window PRIVATE X11::X11)
    marvelo_e2e_test(Shell_ClosingTheWindowQuitsWritingTheBatteryFile e2e_close.sh
      ${shell_roms}/shell/battery_counter.gb $<TARGET_FILE:close_window>)
  endif()
else()
  message(STATUS "Xvfb, xdotool or ImageMagick missing: end-to-end tests of marvelo skipped")
endif()

# The program's input table, mapping file, menu and picture boxes, with SDL's event queue.
add_executable(test_shell_input ${shell_e2e_dir}/units/input_test.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/input.cpp ${CMAKE_SOURCE_DIR}/src/shell/menu.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/screen.cpp)
target_include_directories(test_shell_input PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(test_shell_input PRIVATE PkgConfig::SDL12 GTest::gtest_main)
gtest_discover_tests(test_shell_input DISCOVERY_MODE PRE_TEST PROPERTIES LABELS shell)
