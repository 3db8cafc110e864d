# The data file: header and field definitions, value encodings, literal
# formats, the table locale, the access protocols and the minimal index file.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/access_protocol.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_header.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_def.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_def_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_value.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/literal_format.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/rollback_journal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_file_name.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_locale.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/access_protocol_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_def_check_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_value_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/rollback_journal_test.cpp
)

kestrel_fuzz(data_file_fuzz SOURCE ${PROJECT_SOURCE_DIR}/fuzz/data_file_fuzz.cpp LINKS kestrel_engine
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/data_file_fuzz)
