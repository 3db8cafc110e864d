# Checking and repairing a table: its three files against each other, and the
# rebuild of what can be rebuilt from the records.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_repair.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_header_review.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/table_repair_index_header.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/table_check_test.cpp
)
