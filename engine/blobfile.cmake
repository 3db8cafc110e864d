# The blob file: blocks, the block cache, open blobs and block chains.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_block.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_buffer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/block_cache.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_buffer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/blob_file_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/block_cache_test.cpp
)
kestrel_fuzz(blob_file_fuzz SOURCE ${PROJECT_SOURCE_DIR}/fuzz/blob_file_fuzz.cpp LINKS kestrel_engine
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/blob_file_fuzz)
