# The libretro tests load the built core with dlopen and drive RetroArch; they need the core, the
# demo with its script and the project's test ROMs.
if(TARGET test_libretro)
  target_compile_definitions(test_libretro PRIVATE
    MARVELO_LIBRETRO_CORE="$<TARGET_FILE:marvelo_libretro>"
    MARVELO_PROJECT_VERSION="${PROJECT_VERSION}"
    MARVELO_CMAKE_COMMAND="${CMAKE_COMMAND}"
    MARVELO_READS_ARCHIVES=$<BOOL:${MARVELO_LIBZIP}>
    $<$<BOOL:${MARVELO_SANITIZE}>:MARVELO_SANITIZED_CORE>)
  target_link_libraries(test_libretro PRIVATE ${CMAKE_DL_LIBS})
  if(MARVELO_SANITIZE)
    # RetroArch is not sanitized; the sanitized core needs this runtime preloaded.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE marvelo_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    target_compile_definitions(test_libretro PRIVATE MARVELO_ASAN_RUNTIME="${marvelo_asan_runtime}")
  endif()
  add_dependencies(test_libretro marvelo_libretro gbrom_demo demo_script gbrom_sram_writer_battery
    gbrom_sound_tones)
endif()
