# PAGINO's decode-and-draw speed and the cost of one page flip, on the virtual PC.
find_package(benchmark REQUIRED)
add_executable(pagino_bench ${CMAKE_CURRENT_LIST_DIR}/pagino_bench.cpp)
target_link_libraries(pagino_bench PRIVATE kz_display kz_videotex kz_console kz_pc_virtual
                      benchmark::benchmark)
