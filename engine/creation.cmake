# Making the files of a new table.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/table_creator.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/table_creator_test.cpp
)
