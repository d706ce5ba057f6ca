# The simulator flavour's layout for 64-bit programs, as the release ships it:
#   bin/simulator/ZELH8w.dll                        the 32-bit simulator flavour
#   bin/simulator/x64/ZELH8w.dll                    the twin, the same as the real one
#   bin/simulator/x64/ZELH8w32/ZELH8w32host.exe     its helper
#   bin/simulator/x64/ZELH8w32/ZELH8w.dll           the 32-bit simulator flavour again
# so that a 64-bit program's twin loads the simulator in its helper.
set(ZELH8W_SIM_BIN "${CMAKE_BINARY_DIR}/bin/simulator")
set(sim_helper_dir "${ZELH8W_SIM_BIN}/x64/ZELH8w32")
add_custom_target(simulator_twin_folder ALL
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${sim_helper_dir}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:ZELH8w32host>"
          "$<TARGET_FILE:ZELH8w_simulator>" "${sim_helper_dir}/"
  VERBATIM)
add_dependencies(simulator_twin_folder ZELH8w32host ZELH8w_simulator)
if(TARGET x86_64_twin)
  add_custom_command(TARGET simulator_twin_folder POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${ZELH8W_X64_BIN}/ZELH8w.dll"
            "${ZELH8W_SIM_BIN}/x64/"
    VERBATIM)
  add_dependencies(simulator_twin_folder x86_64_twin)
endif()

# It imports nothing of i2cW.dll or the driver, nothing but system DLLs.
add_test(NAME dll_simulator_imports
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_simulator_imports.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w_simulator>")
set_tests_properties(dll_simulator_imports PROPERTIES LABELS package)

# It lives in client processes as the library does: its own objects (the way in and the
# model) refer to no allocation or exception either.
find_program(ZELH8W_NM NAMES i686-w64-mingw32-nm REQUIRED)
add_test(NAME simulator_allocates_nothing
  COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check_no_allocation.sh"
          "$<TARGET_FILE:sim_model>"
          "${CMAKE_BINARY_DIR}/CMakeFiles/ZELH8w_simulator.dir/sim/flavour/in_process.cpp.obj"
          --nm "${ZELH8W_NM}" --underscore)
set_tests_properties(simulator_allocates_nothing PROPERTIES LABELS package)
