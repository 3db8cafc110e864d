# Compiler settings shared by every project target, and the helpers that
# declare tests, fuzz targets and benchmarks the same way everywhere.

add_library(kestrel_options INTERFACE)
# "kestrel_version.h": the version the programs print.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrel_version.h.in ${PROJECT_BINARY_DIR}/generated/kestrel_version.h)
target_include_directories(kestrel_options INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_compile_options(kestrel_options INTERFACE -Wall -Wextra)
# Warnings fail the build for developers and CI (the Makefile turns this on);
# a packager's plain configure with another compiler version must not.
if(KESTREL_WERROR)
  target_compile_options(kestrel_options INTERFACE -Werror)
endif()
if(KESTREL_SANITIZE)
  target_compile_options(kestrel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kestrel_options INTERFACE -fsanitize=address,undefined)
endif()
# libFuzzer steers by coverage: the libraries a fuzz target links must carry
# it, not only the target's own file.
if(KESTREL_LIBFUZZER)
  target_compile_options(kestrel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# kestrel_library(name SOURCES ... LINKS ...): a static library of project
# code whose headers are included by their path in the project,
# "folder/header.h".
function(kestrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kestrel_options ${ARG_LINKS})
endfunction()

# kestrel_test_library(name SOURCES ... LINKS ...): test support shared by
# several test programs; like every test target it is not made without tests.
function(kestrel_test_library name)
  if(BUILD_TESTING)
    kestrel_library(${name} ${ARGN})
  endif()
endfunction()

function(kestrel_test_extras name definitions depends)
  if(definitions)
    target_compile_definitions(${name} PRIVATE ${definitions})
  endif()
  if(depends)
    add_dependencies(${name} ${depends})
  endif()
endfunction()

# kestrel_test_sources(target ...): more test files for a test program
# declared elsewhere (the engine's layers each add theirs to engine_test).
function(kestrel_test_sources target)
  if(BUILD_TESTING)
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# kestrel_gtest(name SOURCES ... LINKS ... [DEFINITIONS ...] [DEPENDS ...]): a
# GoogleTest executable beside the code it tests; every TEST becomes its own
# CTest test. DEPENDS names programs the test runs (built first).
function(kestrel_gtest name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestrel_options ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  kestrel_test_extras(${name} "${ARG_DEFINITIONS}" "${ARG_DEPENDS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# kestrel_qt_gtest(name SOURCES ... LINKS ... [DEFINITIONS ...] [DEPENDS ...]): a GoogleTest executable of a Qt
# part, run headless (its main chooses the offscreen platform); screenshots go
# to <build>/screenshots. One environment entry only: the discovery passes a
# list of them on split at the first ";".
function(kestrel_qt_gtest name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestrel_options ${ARG_LINKS} kestrel_qt_test_main)
  kestrel_test_extras(${name} "${ARG_DEFINITIONS}" "${ARG_DEPENDS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTREL_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
endfunction()

# kestrel_fuzz(name SOURCE file LINKS ... CORPUS dir): a fuzz target written
# against LLVMFuzzerTestOneInput. In the normal build it is linked with a small
# driver that runs every file of its seed corpus, and that run is a test; with
# KESTREL_LIBFUZZER it is a real libFuzzer program.
function(kestrel_fuzz name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE kestrel_options ${ARG_LINKS})
  if(KESTREL_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}.seeds COMMAND ${name} -runs=0 ${ARG_CORPUS})
  else()
    target_link_libraries(${name} PRIVATE kestrel_fuzz_driver)
    add_test(NAME ${name}.seeds COMMAND ${name} ${ARG_CORPUS})
  endif()
  # A seed that hangs the reader fails the run instead of stalling it.
  set_tests_properties(${name}.seeds PROPERTIES TIMEOUT 300)
endfunction()

# kestrel_bench(name SOURCES ... LINKS ...): a benchmark program; `make bench` runs them.
function(kestrel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kestrel_options ${ARG_LINKS})
  set_property(GLOBAL APPEND PROPERTY KESTREL_BENCHES ${name})
endfunction()
