# Making the files of a new table, and changing the structure of one.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/table_creator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_restructurer.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/table_creator_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_restructurer_test.cpp
)
