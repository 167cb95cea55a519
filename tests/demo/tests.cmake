# test_demo runs the demo ROM and its script from the build folder.
if(TARGET test_demo)
  add_dependencies(test_demo gbrom_demo demo_script)
endif()
