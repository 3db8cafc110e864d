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

kestrel_fuzz(filter_parser_fuzz SOURCE ${PROJECT_SOURCE_DIR}/fuzz/filter_parser_fuzz.cpp LINKS kestrel_engine
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/filter_parser_fuzz)
