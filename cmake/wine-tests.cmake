# End-to-end: the built DLL under Wine, against the simulated controller and register
# driver, with real client processes.

# Stand-in i2cW.dll: the simulated controller and the shared bus log.
zelh8w_program(i2cW_sim SHARED SOURCES sim/i2c/i2c_sim.cpp sim/i2c/i2cW.def)
set_target_properties(i2cW_sim PROPERTIES OUTPUT_NAME i2cW)

# Stand-in kernel driver for \\.\LM78: no run-time, native subsystem.
zelh8w_program(lm78sim DRIVER C_STANDARD 11 SOURCES sim/lm78/lm78sim.c)
add_test(NAME driver_imports_only_ntoskrnl
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_driver_imports.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:lm78sim>")
set_tests_properties(driver_imports_only_ntoskrnl PROPERTIES LABELS package)

zelh8w_program(sim_control STATIC SOURCES sim/control/sim_control.cpp)

zelh8w_program(h8demo SOURCES sim/demo/h8demo.cpp LIBS sim_control advapi32)
add_dependencies(h8demo ZELH8w i2cW_sim lm78sim h8cmd)

zelh8w_program(e2e
  SOURCES tests/wine/e2e.cpp tests/wine/e2e_bus.cpp tests/wine/e2e_lock.cpp
          tests/wine/e2e_many.cpp tests/wine/e2e_tools.cpp tests/wine/harness.cpp
  LIBS sim_control advapi32)
# The clients load the DLL at run time; build it and the stand-ins first.
add_dependencies(e2e ZELH8w ZELH8w_trace i2cW_sim lm78sim h8cmd h8trace)

set(ZELH8W_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(cmake/wine-run.sh.in "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY)
set(WINE_RUN "${CMAKE_BINARY_DIR}/wine-run.sh")

add_test(NAME wine_start COMMAND "${WINE_RUN}" "$<TARGET_FILE:e2e>" driver-start
         "$<TARGET_FILE:lm78sim>")
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine_stop COMMAND "${CMAKE_SOURCE_DIR}/tests/wine/stop.sh" "${WINE_RUN}"
         "$<TARGET_FILE:e2e>")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(wine_start wine_stop PROPERTIES LABELS wine)

# wine_case(NAME [LONG] [ARGS...]): one end-to-end case; LONG ones wait out real time-outs.
function(wine_case name)
  cmake_parse_arguments(C "LONG" "" "" ${ARGN})
  set(labels wine)
  if(C_LONG)
    list(APPEND labels long)
  endif()
  add_test(NAME e2e_${name} COMMAND "${WINE_RUN}" "$<TARGET_FILE:e2e>" ${name}
           ${C_UNPARSED_ARGUMENTS})
  set_tests_properties(e2e_${name} PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON
                       TIMEOUT 300 LABELS "${labels}")
endfunction()
wine_case(load-states "$<TARGET_FILE:lm78sim>")
wine_case(frames)
wine_case(bus-failures)
wine_case(wake-ready)
wine_case(wake-third)
wine_case(wake-never LONG)
wine_case(lock-timeout LONG)
wine_case(lock-abandoned)
wine_case(lock-object)
wine_case(many-processes)
wine_case(h8cmd)
wine_case(trace)

# The trace build loads its import from its own folder, as an installed copy would.
add_custom_command(TARGET i2cW_sim POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/bin/trace"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:i2cW_sim>"
          "${CMAKE_BINARY_DIR}/bin/trace/")

# The documented C clients, against the simulated controller.
foreach(example client_runtime client_linked)
  add_test(NAME example_${example} COMMAND "${WINE_RUN}" "$<TARGET_FILE:${example}>")
  set_tests_properties(example_${example} PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON
    ENVIRONMENT "ZELH8SIM_SCRIPT=reply.10=aabbcc"
    PASS_REGULAR_EXPRESSION "reply to 0x10: aa bb cc \\(3 bytes\\)" LABELS "wine;package")
endforeach()

add_test(NAME package_unpacked_runs
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_package.sh" "${CMAKE_BINARY_DIR}"
          "${ZELH8W_PACKAGE_NAME}" "${WINE_RUN}" "$<TARGET_FILE:i2cW_sim>")
set_tests_properties(package_unpacked_runs PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON
                     LABELS "wine;package")

