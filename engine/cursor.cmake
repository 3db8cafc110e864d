# The cursor of an open table: index selection, cracks, moves over ranges and
# the visible-record bitmap, key search, ordinals and counts, physical order,
# clone and sync, repositioning after changes; the index choice of
# IndexFieldNames and Locate.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/cursor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_choice.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_bitmap.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/cursor_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cursor_model_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_choice_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_bitmap_test.cpp
)
