# linkora on Linux: the report on this machine's own serial ports, or the port tester on a
# described virtual PC (LINKORA_MACHINE), real time by default.
add_executable(linkora ${CMAKE_CURRENT_LIST_DIR}/linkora_main.cpp)
target_link_libraries(linkora PRIVATE kz_porttest kz_linux_ports kz_pc_virtual kz_message_text)
set_target_properties(linkora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
