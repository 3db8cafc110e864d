# The records of the data file: the record cache, the free chain, unique ids,
# insert, update and delete with their keys and blobs, field access, defaults
# and validity checks.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_defaults.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_records_model_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_records_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_cache_test.cpp
)
