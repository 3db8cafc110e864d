# The index file: header and slot codec, index definitions, key building and
# the locale order of keys. (index_file.cpp itself is listed with the data file.)
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/index_definition.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_header.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_trees.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/key_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/locale_key_comparator.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/index_definition_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_file_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_file_tree_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_header_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/key_builder_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/locale_key_comparator_test.cpp
)
