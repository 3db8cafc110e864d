# The index trees: pages and their compressions, the page cache of each index,
# search, insert and delete with splits and joins, free pages, write-back, the
# positions the cursor holds, and a whole-tree check.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/index_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_tree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/write_back.cpp
)
list(APPEND engine_testing_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/memory_page_store.cpp
)
list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/index_tree_model_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/index_tree_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_cache_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_test.cpp
)
kestrel_fuzz(index_file_fuzz SOURCE ${PROJECT_SOURCE_DIR}/fuzz/index_file_fuzz.cpp
  LINKS kestrel_engine kestrel_engine_testing
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/index_file_fuzz)
