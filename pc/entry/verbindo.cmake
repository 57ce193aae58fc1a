# verbindo on Linux: the terminal program on a virtual PC shown in the user's terminal, its
# modem's line to TCP or to a real serial device.
if(TARGET kz_terminal)
  add_executable(verbindo ${CMAKE_CURRENT_LIST_DIR}/verbindo_main.cpp)
  target_link_libraries(verbindo PRIVATE kz_terminal kz_host kz_remote kz_pc_virtual kz_command_line kz_log_argument kz_concealed
    kz_front_messages)
  set_target_properties(verbindo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
