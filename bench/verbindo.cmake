# verbindo in a pseudo-terminal at 115200 bit/s: bytes lost and the rate kept while pages are
# drawn, a byte's way from the far end to the terminal, wake-ups while connected and idle.
if(TARGET verbindo)
  add_executable(verbindo_bench ${CMAKE_CURRENT_LIST_DIR}/verbindo_bench.cpp)
  target_link_libraries(verbindo_bench PRIVATE util)
  add_dependencies(verbindo_bench verbindo)
endif()

# verbindo beside a bare client of our own (socket to terminal): start to accept, CPU per KB,
# terminal bytes and writes per page, the rate quiet and with the client stopped now and then.
if(TARGET verbindo)
  add_executable(verbindo_client_bench ${CMAKE_CURRENT_LIST_DIR}/verbindo_client_bench.cpp)
  target_link_libraries(verbindo_client_bench PRIVATE util Threads::Threads)
  add_dependencies(verbindo_client_bench verbindo)
endif()
