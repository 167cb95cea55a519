# Google Benchmark figures of the hot paths (bench/marvelo_bench.cpp); bench/bench.sh runs them
# with the fps comparison. Built only where Debian's libbenchmark-dev is installed.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(marvelo_bench ${CMAKE_SOURCE_DIR}/bench/marvelo_bench.cpp)
  target_link_libraries(marvelo_bench PRIVATE marvelo_core marvelo_host benchmark::benchmark)
  target_compile_definitions(marvelo_bench PRIVATE MARVELO_SHARED_DIR="${MARVELO_SHARED_DIR}")
endif()
