# pagino on Linux: the virtual PC shown in the user's terminal, or the export, or the frames.
add_executable(pagino ${CMAKE_CURRENT_LIST_DIR}/pagino_main.cpp)
target_link_libraries(pagino PRIVATE kz_replay kz_host kz_export kz_pc_virtual kz_log_argument kz_concealed
  kz_front_messages kz_frames_front)
set_target_properties(pagino PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
