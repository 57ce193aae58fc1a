# verbindo in a pseudo-terminal at 115200 bit/s: bytes lost and the rate kept while pages are
# drawn, a byte's way from the far end to the terminal, wake-ups while connected and idle.
if(TARGET verbindo)
  add_executable(verbindo_bench ${CMAKE_CURRENT_LIST_DIR}/verbindo_bench.cpp)
  target_link_libraries(verbindo_bench PRIVATE util)
  add_dependencies(verbindo_bench verbindo)
endif()
