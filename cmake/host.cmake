# The host build: the library's sources against the recording fake, for exact unit tests,
# sanitizers and fuzzing.
option(ZELH8W_SANITIZE "Build the host tests with AddressSanitizer and UBSan" ON)
option(ZELH8W_BENCH "Build the host benchmark instead of the tests" OFF)
if(ZELH8W_SANITIZE AND NOT ZELH8W_BENCH)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The system's wsprintfA on the host, for the fake and the null platform alike.
add_library(host_wsprintf STATIC sim/host/wsprintf.cpp)
target_include_directories(host_wsprintf PRIVATE ${ZELH8W_INCLUDES})

if(ZELH8W_BENCH)
  include(cmake/bench.cmake)
  return()
endif()

zelh8w_program(zelh8w_core STATIC STRICT SOURCES ${ZELH8W_SOURCES}
               OPTIONS -fno-exceptions -fno-rtti)
target_include_directories(zelh8w_core PUBLIC ${ZELH8W_INCLUDES})

add_library(fake_platform STATIC tests/fake/fake_platform.cpp)
target_include_directories(fake_platform PUBLIC ${ZELH8W_INCLUDES} tests/fake)
target_link_libraries(fake_platform PUBLIC host_wsprintf)

include(cmake/h8cmd-core.cmake)

find_package(GTest REQUIRED)
file(GLOB HOST_TESTS CONFIGURE_DEPENDS tests/host/*_test.cpp)
# The simulator's script parser: plain C++, the same on the host.
add_library(sim_script STATIC sim/model/script.cpp)
target_include_directories(sim_script PUBLIC sim/model)
zelh8w_program(host_tests SOURCES ${HOST_TESTS}
               LIBS zelh8w_core fake_platform h8cmd_core h8trace_options sim_script
                    GTest::gtest_main)
add_test(NAME host_tests COMMAND host_tests)

# The bench's report tables from recorded raw lines, and the Python package from the tree
# (its installed wheel is the 64-bit prefix's test): no Wine, no pip.
find_program(ZELH8W_HOST_PYTHON3 python3 REQUIRED)
add_test(NAME bench_report_tables
  COMMAND "${ZELH8W_HOST_PYTHON3}" "${CMAKE_SOURCE_DIR}/tests/host/bench_report_test.py")
add_test(NAME python_package_from_tree
  COMMAND "${ZELH8W_HOST_PYTHON3}" -m unittest discover -s "${CMAKE_SOURCE_DIR}/clients/python/tests"
          -p "test_*.py")
set_tests_properties(python_package_from_tree PROPERTIES
                     ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/clients/python")

# The library's own objects must not reach for the heap or for exceptions.
add_test(NAME library_allocates_nothing
  COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check_no_allocation.sh" "$<TARGET_FILE:zelh8w_core>")

# The diagnostic flavour's core and its tables: the lines it adds where a call answers 0.
zelh8w_program(zelh8w_core_diagnostic STATIC STRICT
               SOURCES ${ZELH8W_SOURCES} src/os/diagnose.cpp DEFINES ZELH8W_DIAGNOSTIC
               OPTIONS -fno-exceptions -fno-rtti)
target_include_directories(zelh8w_core_diagnostic PUBLIC ${ZELH8W_INCLUDES})
file(GLOB DIAGNOSTIC_TESTS CONFIGURE_DEPENDS tests/host/diagnostic/*_test.cpp)
zelh8w_program(host_diagnostic_tests SOURCES ${DIAGNOSTIC_TESTS} INCLUDES tests/host
               LIBS zelh8w_core_diagnostic fake_platform GTest::gtest_main)
add_test(NAME host_diagnostic_tests COMMAND host_diagnostic_tests)
add_test(NAME library_allocates_nothing_diagnostic
  COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check_no_allocation.sh"
          "$<TARGET_FILE:zelh8w_core_diagnostic>")

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A copy of the core with the fuzzer's coverage instrumentation, so that the search is
  # guided by the library's branches and not only the harness's.
  zelh8w_program(zelh8w_core_fuzz STATIC STRICT SOURCES ${ZELH8W_SOURCES}
                 OPTIONS -fno-exceptions -fno-rtti -fsanitize=fuzzer-no-link)
  target_include_directories(zelh8w_core_fuzz PUBLIC ${ZELH8W_INCLUDES})
  zelh8w_program(reply_fuzz SOURCES tests/fuzz/reply_fuzz.cpp
                 OPTIONS -fsanitize=fuzzer LIBS zelh8w_core_fuzz fake_platform)
  target_link_options(reply_fuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME reply_fuzz_short_run
    COMMAND reply_fuzz -runs=300000 -seed=1 -max_len=400)
  # h8cmd serve's request handling, with a dictionary of its words.
  zelh8w_program(serve_fuzz SOURCES tests/fuzz/serve_fuzz.cpp
                 OPTIONS -fsanitize=fuzzer LIBS h8cmd_core)
  target_link_options(serve_fuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME serve_fuzz_short_run
    COMMAND serve_fuzz -runs=20000 -seed=1 -max_len=2000
            "-dict=${CMAKE_SOURCE_DIR}/tests/fuzz/serve.dict")
endif()

# The 64-bit twin's message checks: the helper's of each request, the twin's of each
# reply; pure code of x64/, with a table of bad requests and a bounded fuzz run.
set(TWIN_CHECK_SOURCES x64/helper/requests.cpp x64/dll/reply_check.cpp x64/dll/decisions.cpp)
zelh8w_program(twin_check STATIC STRICT SOURCES ${TWIN_CHECK_SOURCES} OPTIONS -fno-exceptions)
target_include_directories(twin_check PUBLIC x64)
target_link_libraries(twin_check PUBLIC zelh8w_loader)
zelh8w_program(host_twin_tests SOURCES tests/host/twin/requests_test.cpp
                                       tests/host/twin/decisions_test.cpp
               LIBS twin_check GTest::gtest_main)
add_test(NAME host_twin_tests COMMAND host_twin_tests)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  zelh8w_program(twin_request_fuzz SOURCES tests/fuzz/twin_request_fuzz.cpp ${TWIN_CHECK_SOURCES}
                 INCLUDES x64 OPTIONS -fsanitize=fuzzer LIBS zelh8w_loader)
  target_link_options(twin_request_fuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME twin_request_fuzz_short_run COMMAND twin_request_fuzz -runs=200000 -seed=1 -max_len=600)
endif()

get_property(host_tests DIRECTORY PROPERTY TESTS)
set_tests_properties(${host_tests} PROPERTIES LABELS host)
