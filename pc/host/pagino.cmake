# The host side of the virtual PC: its screen in the user's terminal, the terminal's keys
# in its keyboard buffer, real time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_library(kz_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp)
target_link_libraries(kz_host PUBLIC kz_pc_virtual kz_message_text PkgConfig::NCURSESW)

# The Linux fronts' texts for a system error, and for a log PAGINO could not read to its end.
add_library(kz_front_messages STATIC ${CMAKE_CURRENT_LIST_DIR}/error_text.cpp ${CMAKE_CURRENT_LIST_DIR}/log_read_error.cpp)

# Concealed cells of PAGINO's page shown, for the fronts' --reveal.
add_library(kz_concealed STATIC ${CMAKE_CURRENT_LIST_DIR}/concealed_cells.cpp)
target_link_libraries(kz_concealed PUBLIC kz_display)

# The checks of the log argument, for every Linux front of PAGINO.
add_library(kz_log_argument STATIC ${CMAKE_CURRENT_LIST_DIR}/log_argument.cpp)
target_link_libraries(kz_log_argument PUBLIC kz_pc_virtual kz_message_text)

add_executable(pagino ${CMAKE_CURRENT_LIST_DIR}/pagino_main.cpp)
target_link_libraries(pagino PRIVATE kz_replay kz_host kz_export kz_pc_virtual kz_log_argument kz_concealed
  kz_front_messages kz_frames_front)
set_target_properties(pagino PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
