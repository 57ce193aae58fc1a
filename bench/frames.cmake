# `pagino --frames` on T42 recordings of 10 MB and more, against a bare reader of our own.
add_executable(frames_bench ${CMAKE_CURRENT_LIST_DIR}/frames_bench.cpp)
target_compile_definitions(frames_bench PRIVATE PAGINO_PATH="$<TARGET_FILE:pagino>")
add_dependencies(frames_bench pagino)
