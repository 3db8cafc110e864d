# The pure pieces of the table object, creation and restructure: field
# values, field types, the definition lists, building stored definitions
# from them and the value conversions of a full rebuild.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/database_error.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/definition_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_type.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/literal_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_defs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/value.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/value_conversion.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/definition_builder_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_type_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/literal_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_defs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/value_conversion_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/value_test.cpp
)
