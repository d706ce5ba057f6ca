# The end-to-end suite a second time, in a 64-bit prefix (WINEARCH=win64), as most
# machines run the library: the same 32-bit DLL, stand-ins, tests and tools under WoW64,
# with the stand-in driver built for x86-64 as a 64-bit kernel needs it. The x86-64
# programs (tests/wine64) are a build tree of their own inside this one, made with
# cmake/mingw-x86_64.cmake; they land in bin/x64. Tests: label wine64.
find_program(ZELH8W_WINE64_LOADER wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZELH8W_X64_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(ZELH8W_X64_OBJDUMP x86_64-w64-mingw32-objdump)
if(NOT ZELH8W_WINE64_LOADER OR NOT ZELH8W_X64_CXX OR NOT ZELH8W_X64_OBJDUMP)
  message(STATUS "No wine64 or no x86-64 mingw-w64 (./x setup installs them): "
                 "the 64-bit prefix's suite is left out")
  return()
endif()

include(ExternalProject)
set(ZELH8W_X64_BIN "${CMAKE_BINARY_DIR}/bin/x64")
set(ZELH8W_X64_PROGRAMS lm78sim.sys lock_peer.exe bridge_client.exe e2e_twin.exe bench_twin.exe
                         h8soak.exe)
list(TRANSFORM ZELH8W_X64_PROGRAMS PREPEND "${ZELH8W_X64_BIN}/" OUTPUT_VARIABLE x64_outputs)
ExternalProject_Add(x86_64_programs
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/tests/wine64"
  BINARY_DIR "${CMAKE_BINARY_DIR}/x86_64"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake"
             "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DZELH8W_X64_BIN=${ZELH8W_X64_BIN}"
             "-DZELH8W_VERSION=${PROJECT_VERSION}" "-DZELH8W_JSON_INCLUDE=${ZELH8W_JSON_INCLUDE}"
  BUILD_ALWAYS ON  # its own make decides what is out of date
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${x64_outputs})

# The 32-bit side of the cases with 64-bit peers.
zelh8w_program(e2e_wow64 SOURCES tests/wine64/wow64_cases.cpp tests/wine/harness.cpp
               INCLUDES tests/wine LIBS sim_control zelh8w_loader psapi)
add_dependencies(e2e_wow64 ZELH8w i2cW_sim h8cmd x86_64_programs)

zelh8w_wine_suite(wine64 win64 "${ZELH8W_X64_BIN}/lm78sim.sys")
if(TEST x_run)  # ./x run --64 drives this prefix's driver (wine-tests.cmake)
  set_tests_properties(wine64_wine_start PROPERTIES DEPENDS x_run)
endif()
set(WINE64_RUN "${CMAKE_BINARY_DIR}/wine64-run.sh")

add_test(NAME wine64_bitness
  COMMAND "${CMAKE_SOURCE_DIR}/tests/wine64/check_bitness.sh" "${ZELH8W_OBJDUMP}"
          "${ZELH8W_X64_OBJDUMP}" "${CMAKE_BINARY_DIR}/bin" "${ZELH8W_X64_BIN}")
add_test(NAME wine64_driver_imports_only_ntoskrnl
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_driver_imports.sh" "${ZELH8W_X64_OBJDUMP}"
          "${ZELH8W_X64_BIN}/lm78sim.sys")
set_tests_properties(wine64_bitness wine64_driver_imports_only_ntoskrnl PROPERTIES
                     LABELS "wine64;package")

# The cases with 64-bit peers come from their one list, tests/wine64/e2e_wow64_cases.h.
zelh8w_case_list("${CMAKE_SOURCE_DIR}/tests/wine64/e2e_wow64_cases.h" E2E_WOW64_CASE
                 names long)
foreach(name IN LISTS names)
  set(labels wine64)
  if(name IN_LIST long)
    list(APPEND labels long)
  endif()
  add_test(NAME wine64_wow64_${name} COMMAND "${WINE64_RUN}" "$<TARGET_FILE:e2e_wow64>" ${name})
  set_tests_properties(wine64_wow64_${name} PROPERTIES FIXTURES_REQUIRED wine64
                       RESOURCE_LOCK wine64 TIMEOUT 300 LABELS "${labels}")
endforeach()

# The Python package for 64-bit clients: its wheel from the release zip, installed with pip
# into a fresh virtual environment without network, then driving the release's bridge under
# Wine from the host's Python.
find_program(ZELH8W_HOST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(ZELH8W_HOST_PYTHON)
  add_test(NAME wine64_python_package
    COMMAND "${CMAKE_SOURCE_DIR}/clients/python/tests/check_install.sh" "${CMAKE_BINARY_DIR}"
            "${ZELH8W_RELEASE_ZIP}" "${WINE64_RUN}" "$<TARGET_FILE:e2e_wow64>"
            "$<TARGET_FILE:i2cW_sim>")
  set_tests_properties(wine64_python_package PROPERTIES FIXTURES_REQUIRED "wine64;release-zip"
                       RESOURCE_LOCK wine64 TIMEOUT 300 LABELS "wine64;package")
endif()
