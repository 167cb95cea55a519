# The emulator core: every unit except the SDL front end. No SDL include path reaches it.
# marvelo_code carries the compile options of all the emulator's own code (not of the tests).
add_library(marvelo_code INTERFACE)
target_compile_options(marvelo_code INTERFACE -fno-exceptions -fno-rtti)

set(MARVELO_CORE_DIRS core mbc cpu lcd sound colorit save dbg)
set(MARVELO_CORE_SOURCES "")
foreach(dir ${MARVELO_CORE_DIRS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  list(APPEND MARVELO_CORE_SOURCES ${dir_sources})
endforeach()

# The queue the sound unit shares with an audio thread (std::atomic) may need the threads
# library; finding it needs only the compiler.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Programs link marvelo_core; the libretro core, a shared library, links the position-independent
# copy marvelo_core_pic. Each is built only when something links it.
function(marvelo_core_library name)
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${MARVELO_CORE_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE marvelo_code PUBLIC Threads::Threads)
endfunction()
marvelo_core_library(marvelo_core)
if(MARVELO_LIBRETRO)
  marvelo_core_library(marvelo_core_pic)
  set_target_properties(marvelo_core_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
