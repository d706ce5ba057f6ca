# Benchmarks: bench_wine in the Windows build (beside the end-to-end stand-ins), host_bench
# in the host build configured with ZELH8W_BENCH.
if(WIN32)
  # The bridge rows time h8cmd serve's request handling in process too, and start the
  # bridge itself through the clients' pipe helper.
  zelh8w_program(bench_wine SOURCES bench/bench_wine.cpp INCLUDES include
                 LIBS sim_control zelh8w_loader h8cmd_core line_pipe)
  add_dependencies(bench_wine ZELH8w ZELH8w_simulator i2cW_sim lm78sim h8cmd)
else()
  # No sanitizers: callgrind counts what an optimised build runs.
  zelh8w_program(host_bench
    SOURCES bench/host_bench.cpp bench/null_platform.cpp ${ZELH8W_SOURCES}
    INCLUDES ${ZELH8W_INCLUDES} bench
    OPTIONS -fno-exceptions -fno-rtti
    LIBS host_wsprintf)
endif()
