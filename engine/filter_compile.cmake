# Filter expressions on the table object's side: the parser and the compiler
# into the block the engine evaluates.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_compiler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_parser.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_compiler_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_parser_test.cpp
)
