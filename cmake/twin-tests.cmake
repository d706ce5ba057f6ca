# The 64-bit twin end to end, in the 64-bit prefix (label wine64): the 64-bit client
# bin/x64/e2e_twin.exe runs the end-to-end cases listed here through the twin, with the
# frames on the simulated bus exactly as from a 32-bit client, and the cases of its own
# (tests/wine64/twin_cases.h).
if(NOT TARGET x86_64_twin OR NOT TARGET x86_64_programs)
  return()
endif()

# The simulated controller beside the 32-bit DLL in the helper's folder.
add_custom_command(TARGET i2cW_sim POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZELH8W_TWIN_HELPER_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:i2cW_sim>"
          "${ZELH8W_TWIN_HELPER_DIR}/"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZELH8W_TWIN_DIAGNOSTIC_HELPER_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:i2cW_sim>"
          "${ZELH8W_TWIN_DIAGNOSTIC_HELPER_DIR}/")
add_dependencies(x86_64_programs x86_64_twin i2cW_sim)

# A helper of the next version, which the twin must refuse at its hello.
zelh8w_program(ZELH8w32host_next SOURCES x64/helper/helper_main.cpp x64/helper/requests.cpp
               DEFINES ZELH8W_TWIN_VERSION=3 OPTIONS -fno-exceptions
               LIBS zelh8w_loader shell32)
target_link_options(ZELH8w32host_next PRIVATE -mwindows)
set_target_properties(ZELH8w32host_next PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY "${ZELH8W_TWIN_HELPER_DIR}/next")
add_dependencies(x86_64_programs ZELH8w32host_next)

# The cases of tests/wine/e2e_cases.h whose observations are results, buffers, the bus
# and the lock, so that they hold through the twin too. Left out: those that count the
# client's own handles as their subject, those whose helper roles load i2cW.dll or run
# the 32-bit tools from the client's folder, and load-unload-cycles (500 helper starts;
# twin-reloads makes 100, and checks that each helper ends).
set(ZELH8W_TWIN_SHARED_CASES
  load-states device-open-close frames bad-arguments addresses
  bus-failures bus-refusals wake-ready wake-third wake-failures wake-never lock-timeout
  lock-abandoned lock-object lock-name-taken many-processes live-threads)
zelh8w_case_list("${CMAKE_SOURCE_DIR}/tests/wine/e2e_cases.h" E2E_CASE shared long)
zelh8w_case_list("${CMAKE_SOURCE_DIR}/tests/wine64/twin_cases.h" E2E_CASE own own_long)
foreach(name IN LISTS ZELH8W_TWIN_SHARED_CASES)
  if(NOT name IN_LIST shared)
    message(FATAL_ERROR "twin-tests.cmake: no case ${name} in tests/wine/e2e_cases.h")
  endif()
endforeach()
foreach(name IN LISTS ZELH8W_TWIN_SHARED_CASES own)
  set(labels wine64)
  if(name IN_LIST long OR name IN_LIST own_long)
    list(APPEND labels long)
  endif()
  add_test(NAME wine64_twin_${name} COMMAND "${CMAKE_BINARY_DIR}/wine64-run.sh"
           "${ZELH8W_X64_BIN}/e2e_twin.exe" ${name})
  set_tests_properties(wine64_twin_${name} PROPERTIES FIXTURES_REQUIRED wine64
                       RESOURCE_LOCK wine64 TIMEOUT 300 LABELS "${labels}")
endforeach()

add_test(NAME wine64_twin_files
  COMMAND "${CMAKE_SOURCE_DIR}/tests/wine64/check_twin_files.sh" "${ZELH8W_OBJDUMP}"
          "${ZELH8W_X64_OBJDUMP}" "${ZELH8W_X64_BIN}")
set_tests_properties(wine64_twin_files PROPERTIES LABELS "wine64;package")
