# End-to-end: the built DLL under Wine, against the simulated controller and register
# driver, with real client processes.

# Stand-in i2cW.dll: the simulated controller and the shared bus log.
add_library(i2cW_sim SHARED sim/i2c/i2c_sim.cpp sim/i2c/i2cW.def)
set_target_properties(i2cW_sim PROPERTIES PREFIX "" OUTPUT_NAME i2cW)
target_compile_options(i2cW_sim PRIVATE -O2 -Wall -Wextra)
target_link_options(i2cW_sim PRIVATE -static -static-libgcc -static-libstdc++)

# Stand-in kernel driver for \\.\LM78: no run-time, native subsystem.
add_library(lm78sim MODULE sim/lm78/lm78sim.c)
set_target_properties(lm78sim PROPERTIES PREFIX "" SUFFIX ".sys")
target_compile_options(lm78sim PRIVATE -O2 -Wall -Wextra -std=c11 -fno-stack-protector)
target_link_options(lm78sim PRIVATE -nostdlib -nostartfiles -Wl,--subsystem,native
                    -Wl,-e,_DriverEntry@8)
target_link_libraries(lm78sim PRIVATE ntoskrnl)
# Wine's ntoskrnl is all that a driver may import here.
add_test(NAME driver_imports_only_ntoskrnl
  COMMAND sh -c "test \"$(\"$0\" -p \"$1\" | sed -n 's/^[[:space:]]*DLL Name: //p')\" = ntoskrnl.exe"
          "${ZELH8W_OBJDUMP}" "$<TARGET_FILE:lm78sim>")

add_library(sim_control STATIC sim/control/sim_control.cpp)
target_compile_options(sim_control PRIVATE -O2 -Wall -Wextra)

add_executable(h8demo sim/demo/h8demo.cpp)
target_compile_options(h8demo PRIVATE -O2 -Wall -Wextra)
target_link_options(h8demo PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(h8demo PRIVATE sim_control advapi32)
add_dependencies(h8demo ZELH8w i2cW_sim lm78sim h8cmd)

add_executable(e2e tests/wine/e2e.cpp tests/wine/e2e_bus.cpp tests/wine/e2e_lock.cpp
               tests/wine/e2e_many.cpp tests/wine/e2e_tools.cpp tests/wine/harness.cpp)
target_compile_options(e2e PRIVATE -O2 -Wall -Wextra)
target_link_options(e2e PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(e2e PRIVATE sim_control advapi32)
# The clients load the DLL at run time; build it and the stand-ins first.
add_dependencies(e2e ZELH8w ZELH8w_trace i2cW_sim lm78sim h8cmd h8trace)

set(ZELH8W_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(cmake/wine-run.sh.in "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY)
set(WINE_RUN "${CMAKE_BINARY_DIR}/wine-run.sh")

add_test(NAME wine_start COMMAND "${WINE_RUN}" "$<TARGET_FILE:e2e>" driver-start
         "$<TARGET_FILE:lm78sim>")
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine_stop COMMAND sh -c "\"$0\" \"$1\" driver-stop; \"$0\" --stop"
         "${WINE_RUN}" "$<TARGET_FILE:e2e>")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

function(wine_case name)
  add_test(NAME e2e_${name} COMMAND "${WINE_RUN}" "$<TARGET_FILE:e2e>" ${name} ${ARGN})
  set_tests_properties(e2e_${name} PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON
                       TIMEOUT 300)
endfunction()
wine_case(load-states "$<TARGET_FILE:lm78sim>")
wine_case(frames)
wine_case(bus-failures)
wine_case(wake-ready)
wine_case(wake-third)
wine_case(wake-never)
wine_case(lock-timeout)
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
    PASS_REGULAR_EXPRESSION "reply to 0x10: aa bb cc \\(3 bytes\\)")
endforeach()

add_test(NAME package_unpacked_runs
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_package.sh" "${CMAKE_BINARY_DIR}"
          "${ZELH8W_PACKAGE_NAME}" "${WINE_RUN}" "$<TARGET_FILE:i2cW_sim>")
set_tests_properties(package_unpacked_runs PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON)

include(bench/CMakeLists.txt)
