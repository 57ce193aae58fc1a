# `pagino --export`: a 512-page log exported whole, its steps, and the size of a page's PNG.
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE kz_export)

# The PC picture and the Videotex picture side by side: the export per page, and its steps.
add_executable(picture_bench ${CMAKE_CURRENT_LIST_DIR}/picture_bench.cpp)
target_link_libraries(picture_bench PRIVATE kz_export)
