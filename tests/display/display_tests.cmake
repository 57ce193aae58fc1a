# The frame and the renderer on the virtual PC, with the real screen layer, page store and
# decoder beneath them.
kz_test(display_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/renderer_test.cpp
  LIBS kz_display kz_pc_virtual)
