# The bottom of the engine: the operating-system seam, file access, the
# engine's errors and its session.
list(APPEND engine_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/engine_error.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/error_codes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_handler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_session.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/password_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pending_writes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/os/forwarding_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/os/memory_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/os/posix_services.cpp
)

list(APPEND engine_testing_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/child_process.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/fake_clock_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/fault_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/power_cut_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/temp_dir.cpp
)

list(APPEND engine_test_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/error_codes_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_handler_disk_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_handler_fault_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_handler_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_session_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/os/memory_services_test.cpp
)
