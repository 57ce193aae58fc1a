# PAGINO in a terminal: bytes sent per page against a full redraw, processor time while it
# waits for a key, and the time from a key to the next page being on the terminal.
add_executable(host_bench ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp)
target_link_libraries(host_bench PRIVATE kz_replay kz_host kz_videotex_picture util)
