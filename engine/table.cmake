# The table object the editor uses: TEngineTable with its states and
# operations, the field objects, memo streams, Locate, and emptying a table.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/EngineTable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_stream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/data_file_empty.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/locate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_read_hold.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/EngineTable_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/EngineTable_model_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/EngineTable_process_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_stream_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/field_access_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_read_hold_test.cpp
)
