# The network client's reading of the work server's answers.
ph_fuzz_target(fuzz_client_answers fuzz_client_answers.cpp ph_net_client)

# The work server's targets for scripts/fuzz.sh; their seed corpora are those of the tests
# (tests/fuzz/corpus/fuzz_server_* link to them). With the tests on, tests/net/server builds them.
foreach(target conversation records)
  if(NOT TARGET fuzz_server_${target})
    set(name fuzz_server_${target})
    add_dependencies(fuzz_all ${name})
    add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/net/server/fuzz_${target}.cpp
                           ${PROJECT_SOURCE_DIR}/tests/net/server/fuzz_support.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ph_net_server)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endforeach()
