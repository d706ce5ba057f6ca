# End-to-end: the built DLL under Wine, against the simulated controller and register
# driver, with real client processes.

# What every side of the simulator shares: the bus log, the frame reader and the stand-in
# driver's control requests.
add_library(sim_headers INTERFACE)
target_include_directories(sim_headers INTERFACE sim/i2c sim/wire sim/lm78 sim/model)

# Stand-in i2cW.dll: the simulated controller and the shared bus log.
zelh8w_program(i2cW_sim SHARED SOURCES sim/i2c/i2c_sim.cpp sim/i2c/i2cW.def
               LIBS sim_headers sim_model)
set_target_properties(i2cW_sim PROPERTIES OUTPUT_NAME i2cW)

# Stand-in kernel driver for \\.\LM78: no run-time, native subsystem.
zelh8w_program(lm78sim DRIVER C_STANDARD 11 SOURCES sim/lm78/lm78sim.c LIBS sim_headers)
add_test(NAME driver_imports_only_ntoskrnl
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_driver_imports.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:lm78sim>")
set_tests_properties(driver_imports_only_ntoskrnl PROPERTIES LABELS package)

# The simulator's control (script, bus log, driver settings), the driver's service, and
# child processes, for the programs that drive the simulator.
zelh8w_program(sim_control STATIC
  SOURCES sim/control/sim_control.cpp sim/control/driver_service.cpp sim/control/processes.cpp
          sim/control/wide_processes.cpp sim/control/foreign_folder.cpp)
target_include_directories(sim_control PUBLIC sim/control)
target_link_libraries(sim_control PUBLIC sim_headers advapi32)

zelh8w_program(h8demo SOURCES sim/demo/h8demo.cpp LIBS sim_control sim_model)
add_dependencies(h8demo ZELH8w i2cW_sim lm78sim h8cmd)

file(GLOB E2E_SOURCES CONFIGURE_DEPENDS tests/wine/*.cpp)
zelh8w_program(e2e SOURCES ${E2E_SOURCES} LIBS sim_control zelh8w_loader line_pipe
  INCLUDES "${ZELH8W_JSON_INCLUDE}" "${CMAKE_SOURCE_DIR}/x64"
  DEFINES ZELH8W_VERSION="${PROJECT_VERSION}")
# The clients load the DLL at run time; build it and the stand-ins first.
add_dependencies(e2e ZELH8w ZELH8w_trace ZELH8w_diagnostic ZELH8w_simulator i2cW_sim lm78sim h8cmd
                 h8trace)

# The trace and diagnostic builds load their import from their own folders, as installed
# copies would.
add_custom_command(TARGET i2cW_sim POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/bin/trace"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:i2cW_sim>"
          "${CMAKE_BINARY_DIR}/bin/trace/"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/bin/diagnostic"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:i2cW_sim>"
          "${CMAKE_BINARY_DIR}/bin/diagnostic/")

# zelh8w_case_list(FILE MACRO NAMES LONG): the cases of a case header, whose entries read
# MACRO("name", QUICK|LONG, Function), one a line: every name into NAMES, the LONG ones
# also into LONG. The header is a configure dependency, so a new entry is a new test.
function(zelh8w_case_list file macro names_var long_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines REGEX "^${macro}\\(")
  set(names)
  set(long)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${macro}\\(\"([a-z0-9-]+)\", *(QUICK|LONG), *[A-Za-z0-9_]+\\)")
      message(FATAL_ERROR "${file}: cannot read the entry: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2 STREQUAL "LONG")
      list(APPEND long ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${long_var} ${long} PARENT_SCOPE)
endfunction()

# wine_case(NAME [LONG] [ARGS...]): one end-to-end case of the suite being declared
# (zelh8w_wine_suite); LONG ones wait out real time-outs.
function(wine_case name)
  cmake_parse_arguments(C "LONG" "" "" ${ARGN})
  set(labels ${label})
  if(C_LONG)
    list(APPEND labels long)
  endif()
  add_test(NAME ${t}e2e_${name} COMMAND "${WINE_RUN}" "$<TARGET_FILE:e2e>" ${name}
           ${C_UNPARSED_ARGUMENTS})
  set_tests_properties(${t}e2e_${name} PROPERTIES FIXTURES_REQUIRED ${label}
                       RESOURCE_LOCK ${label} TIMEOUT 300 LABELS "${labels}")
endfunction()

# zelh8w_wine_suite(LABEL ARCH DRIVER): the whole end-to-end suite in one Wine prefix of
# its own (BUILD/LABELprefix, WINEARCH=ARCH, run through BUILD/LABEL-run.sh), with DRIVER
# the stand-in driver built for that prefix's kernel. LABEL is the tests' CTest label,
# fixture and resource lock: one case at a time per prefix, while separate prefixes (each
# with its own server) may run side by side. The 32-bit prefix's tests keep their plain
# names; another prefix's begin with LABEL_.
function(zelh8w_wine_suite label arch driver)
  set(ZELH8W_WINEPREFIX "${CMAKE_BINARY_DIR}/${label}prefix")
  set(ZELH8W_WINEARCH ${arch})
  configure_file(cmake/wine-run.sh.in "${CMAKE_BINARY_DIR}/${label}-run.sh" @ONLY)
  set(WINE_RUN "${CMAKE_BINARY_DIR}/${label}-run.sh")
  set(t "")
  if(NOT label STREQUAL "wine")
    set(t "${label}_")
  endif()

  add_test(NAME ${t}wine_start COMMAND "${CMAKE_SOURCE_DIR}/tests/wine/start.sh" "${WINE_RUN}"
           "$<TARGET_FILE:e2e>" "${driver}")
  set_tests_properties(${t}wine_start PROPERTIES FIXTURES_SETUP ${label})
  add_test(NAME ${t}wine_stop COMMAND "${CMAKE_SOURCE_DIR}/tests/wine/stop.sh" "${WINE_RUN}"
           "$<TARGET_FILE:e2e>")
  set_tests_properties(${t}wine_stop PROPERTIES FIXTURES_CLEANUP ${label})
  set_tests_properties(${t}wine_start ${t}wine_stop PROPERTIES LABELS ${label})

  # The cases come from their one list, tests/wine/e2e_cases.h.
  zelh8w_case_list("${CMAKE_SOURCE_DIR}/tests/wine/e2e_cases.h" E2E_CASE names long)
  foreach(name IN LISTS names)
    if(name IN_LIST long)
      wine_case(${name} LONG)
    else()
      wine_case(${name})
    endif()
  endforeach()

  # The documented C clients, against the simulated controller.
  foreach(example client_runtime client_linked)
    add_test(NAME ${t}example_${example} COMMAND "${WINE_RUN}" "$<TARGET_FILE:${example}>")
    set_tests_properties(${t}example_${example} PROPERTIES FIXTURES_REQUIRED ${label}
      RESOURCE_LOCK ${label} ENVIRONMENT "ZELH8SIM_SCRIPT=reply.10=aabbcc"
      PASS_REGULAR_EXPRESSION "reply to 0x10: aa bb cc \\(3 bytes\\)" LABELS "${label};package")
  endforeach()

  # h8cmd's JSON from a folder named outside the ANSI code page, read by Python's json.
  find_program(ZELH8W_HOST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(ZELH8W_HOST_PYTHON)
    add_test(NAME ${t}json_paths_in_any_language
      COMMAND "${ZELH8W_HOST_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/wine/json_paths.py"
              "${WINE_RUN}" "${CMAKE_BINARY_DIR}/bin" "${CMAKE_BINARY_DIR}/${label}-work")
    set_tests_properties(${t}json_paths_in_any_language PROPERTIES FIXTURES_REQUIRED ${label}
                         RESOURCE_LOCK ${label} TIMEOUT 300 LABELS ${label})
  endif()

  # A short seeded fault soak, quick faults only (held transfers and busy controllers are
  # for the long run, ./x soak); in the 64-bit prefix with 64-bit clients of the twin too.
  # Twice the clients there: half the calls each, to stay well under a minute on 2 cores.
  set(calls 1000)
  set(twins "")
  if(label STREQUAL "wine64")
    set(calls 500)
    set(twins --twins 8)
  endif()
  add_test(NAME ${t}soak COMMAND "${WINE_RUN}" "$<TARGET_FILE:h8soak>" --seed 20 --calls ${calls}
           --rates 0.5,2,5 ${twins})
  set_tests_properties(${t}soak PROPERTIES FIXTURES_REQUIRED ${label} RESOURCE_LOCK ${label}
                       TIMEOUT 240 LABELS soak)

  # A 64-bit prefix runs the package's 64-bit clients too, when the twin is built.
  set(x64)
  if(arch STREQUAL "win64" AND TARGET x86_64_twin)
    set(x64 x64)
  endif()
  add_test(NAME ${t}package_unpacked_runs
    COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_package.sh" "${CMAKE_BINARY_DIR}"
            "${ZELH8W_PACKAGE_NAME}" "${WINE_RUN}" "$<TARGET_FILE:i2cW_sim>" ${x64})
  # Every prefix's copy unpacks into the same folder of the build.
  set_tests_properties(${t}package_unpacked_runs PROPERTIES FIXTURES_REQUIRED ${label}
                       RESOURCE_LOCK "${label};package-test" LABELS "${label};package")

  # The simulator flavour from the unpacked release alone, the stand-in driver stopped.
  add_test(NAME ${t}simulator_from_release
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_simulator.sh" "${CMAKE_BINARY_DIR}"
            "${ZELH8W_PACKAGE_NAME}" "${WINE_RUN}" "$<TARGET_FILE:e2e>" "${driver}" ${x64})
  set_tests_properties(${t}simulator_from_release PROPERTIES
                       FIXTURES_REQUIRED "${label};release-zip" RESOURCE_LOCK ${label}
                       TIMEOUT 300 LABELS "${label};package")
endfunction()

zelh8w_wine_suite(wine win32 "$<TARGET_FILE:lm78sim>")

# ./x run, as the README and docs/h8cmd.md show it, and side by side. Only in the tree
# that ./x builds, before either suite starts: it stops the prefix's server when it is
# done and nothing else holds the prefix, and one of its runs has the server stopped under
# it; its ./x run --64 starts the 64-bit prefix's driver with the demo's settings, which
# would change them under a 64-bit case.
if(CMAKE_BINARY_DIR STREQUAL "${CMAKE_SOURCE_DIR}/build/win32")
  add_test(NAME x_run
    COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/wine/check_x_run.py"
            "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/wineprefix"
            "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/docs/h8cmd.md")
  set_tests_properties(x_run PROPERTIES RESOURCE_LOCK "wine;wine64" TIMEOUT 600 LABELS wine)
  set_tests_properties(wine_start PROPERTIES DEPENDS x_run)
  # ./x's help and refusals. The lock only for a fault: a verb that took --help for a go.
  add_test(NAME x_command_line
    COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/wine/check_x_verbs.py"
            "${CMAKE_SOURCE_DIR}")
  set_tests_properties(x_command_line PROPERTIES RESOURCE_LOCK wine TIMEOUT 300 LABELS wine)
endif()
set(WINE_RUN "${CMAKE_BINARY_DIR}/wine-run.sh")
# The README's table of the simulator's script against the items the simulator reads.
add_test(NAME sim_script_items_listed
  COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/wine/check_sim_items.py"
          "${CMAKE_SOURCE_DIR}/sim/model/script.cpp" "${CMAKE_SOURCE_DIR}/README.md")
set_tests_properties(sim_script_items_listed PROPERTIES LABELS wine)

# The seeded fault soak (`./x soak`), and its short run in the suite (label soak).
file(GLOB SOAK_SOURCES CONFIGURE_DEPENDS tests/soak/*.cpp)
zelh8w_program(h8soak SOURCES ${SOAK_SOURCES} LIBS sim_control zelh8w_loader line_pipe)
add_dependencies(h8soak ZELH8w i2cW_sim lm78sim h8cmd)
