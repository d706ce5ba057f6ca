# Benchmarks: bench_wine in the Windows build (beside the end-to-end stand-ins), host_bench
# in the host build configured with ZELH8W_BENCH.
if(WIN32)
  # The bridge rows time h8cmd serve's request handling in process too, and start the
  # bridge itself through tests/wine64/line_pipe.h.
  zelh8w_program(bench_wine SOURCES bench/bench_wine.cpp tools/h8cmd/serve.cpp
                 INCLUDES tests/wine64 tools/h8cmd "${ZELH8W_JSON_INCLUDE}"
                 LIBS sim_control zelh8w_loader zelh8w_facts)
  add_dependencies(bench_wine ZELH8w i2cW_sim lm78sim h8cmd)
else()
  # No sanitizers: callgrind counts what an optimised build runs.
  zelh8w_program(host_bench
    SOURCES bench/host_bench.cpp bench/null_platform.cpp tests/fake/wsprintf.cpp
            ${ZELH8W_SOURCES}
    INCLUDES ${ZELH8W_INCLUDES} bench
    OPTIONS -fno-exceptions -fno-rtti)
endif()
