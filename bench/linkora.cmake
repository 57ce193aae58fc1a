add_executable(linkora_bench ${CMAKE_CURRENT_LIST_DIR}/linkora_bench.cpp)
target_link_libraries(linkora_bench PRIVATE kz_porttest kz_pc_virtual)
