# The network client's reading of the work server's answers. (The work server's own targets, for
# hostile clients and damaged record files, are built and run as tests in tests/net/server.)
ph_fuzz_target(fuzz_client_answers fuzz_client_answers.cpp ph_net_client)
