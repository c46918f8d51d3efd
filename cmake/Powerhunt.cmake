# Helpers shared by the per-folder CMake files.

# ph_library(NAME SOURCES... [DEPS targets...]): one static library per layer, included from the
# project root so that headers are named by their folder ("core/settings.h").
function(ph_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# ph_test(NAME SOURCES... [DEPS targets...]): a GoogleTest binary; every test case runs in its own
# process, so module-level state starts clean in each.
function(ph_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ph_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "POWERHUNT_TEST_BIN=${CMAKE_BINARY_DIR}")
endfunction()
