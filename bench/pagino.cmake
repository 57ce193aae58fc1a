# PAGINO's decode-and-draw speed and the cost of one page flip, on the virtual PC.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(pagino_bench ${CMAKE_CURRENT_LIST_DIR}/pagino_bench.cpp)
  target_link_libraries(pagino_bench PRIVATE kz_display kz_videotex kz_console kz_pc_virtual
                        benchmark::benchmark)
else()
  message(STATUS "pagino_bench is not built: Google Benchmark (libbenchmark-dev) is not installed")
endif()
