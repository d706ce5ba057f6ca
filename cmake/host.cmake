# The host build: the library's sources against the recording fake, for exact unit tests,
# sanitizers and fuzzing.
option(ZELH8W_SANITIZE "Build the host tests with AddressSanitizer and UBSan" ON)
option(ZELH8W_BENCH "Build the host benchmark instead of the tests" OFF)
if(ZELH8W_BENCH)
  include(bench/CMakeLists.txt)
  return()
endif()
if(ZELH8W_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(zelh8w_core STATIC ${ZELH8W_SOURCES})
target_include_directories(zelh8w_core PUBLIC ${ZELH8W_INCLUDES})
target_compile_options(zelh8w_core PRIVATE ${ZELH8W_WARNINGS} -fno-exceptions -fno-rtti)

add_library(fake_platform STATIC tests/fake/fake_platform.cpp tests/fake/wsprintf.cpp)
target_include_directories(fake_platform PUBLIC ${ZELH8W_INCLUDES} tests/fake)

find_package(GTest REQUIRED)
file(GLOB HOST_TESTS CONFIGURE_DEPENDS tests/host/*_test.cpp)
add_executable(host_tests ${HOST_TESTS} tools/h8cmd/command_line.cpp)
target_include_directories(host_tests PRIVATE tools)
target_link_libraries(host_tests PRIVATE zelh8w_core fake_platform GTest::gtest_main)
add_test(NAME host_tests COMMAND host_tests)

# The library's own objects must not reach for the heap or for exceptions.
add_test(NAME library_allocates_nothing
  COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check_no_allocation.sh" "$<TARGET_FILE:zelh8w_core>")

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(reply_fuzz tests/fuzz/reply_fuzz.cpp)
  target_compile_options(reply_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(reply_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(reply_fuzz PRIVATE zelh8w_core fake_platform)
  add_test(NAME reply_fuzz_short_run
    COMMAND reply_fuzz -runs=300000 -seed=1 -max_len=400)
endif()
