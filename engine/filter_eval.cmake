# Filter expressions, engine side: the evaluation tree of a compiled filter,
# record evaluation and value comparison, comparisons answered by an index,
# and a cursor's list of filters with their bitmaps.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/cursor_filters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_evaluator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_index.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_tree.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/cursor_filters_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_evaluator_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_index_test.cpp
)
