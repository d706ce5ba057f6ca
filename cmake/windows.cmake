# The Windows build: ZELH8w.dll, PE32 for i386, its tools and release; under Wine also the
# stand-ins and the end-to-end clients.

# The DLL, the stand-in i2cW.dll and the clients side by side, as they are installed.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Import library for the outside I2C access library, made from our own list of its names.
# Named relative to the build folder: dlltool names its symbols after the output path, and
# a full path would change the DLL's symbols from one build folder to the next.
set(I2CW_IMPORT_LIB "${CMAKE_BINARY_DIR}/libi2cW.a")
add_custom_command(
  OUTPUT "${I2CW_IMPORT_LIB}"
  COMMAND "${CMAKE_DLLTOOL}" --input-def "${CMAKE_SOURCE_DIR}/src/os/i2cW.def"
          --dllname i2cW.dll --output-lib libi2cW.a
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  DEPENDS "${CMAKE_SOURCE_DIR}/src/os/i2cW.def"
  COMMENT "Import library for i2cW.dll")
add_custom_target(i2cW_import_lib DEPENDS "${I2CW_IMPORT_LIB}")
add_library(i2cW_import STATIC IMPORTED GLOBAL)
set_target_properties(i2cW_import PROPERTIES IMPORTED_LOCATION "${I2CW_IMPORT_LIB}")
add_dependencies(i2cW_import i2cW_import_lib)

option(ZELH8W_TRACE "Send the trace points to the debugger channel (OutputDebugStringA)" OFF)
option(ZELH8W_DIAGNOSTIC
  "Trace as ZELH8W_TRACE does, plus one line (source ZELH8w-diagnostic) per reason a call answers 0"
  OFF)

# The simulated controller (its script, the model, where the script comes from), shared by
# the stand-ins, the simulator flavour and the tools that check a script. It may live in a
# client process: no exceptions, no allocation.
zelh8w_program(sim_model STATIC
  SOURCES sim/model/script.cpp sim/model/controller.cpp sim/model/script_sources.cpp
  OPTIONS -fno-exceptions -fno-rtti)
target_include_directories(sim_model PUBLIC sim/model sim/wire sim/lm78)
# Linked into DLLs, which carry no stack canaries (see programs.cmake): after the static
# library's own -fstack-protector-strong, so that it wins.
set_property(TARGET sim_model APPEND PROPERTY COMPILE_OPTIONS -fno-stack-protector)

# One DLL target of a flavour: `quiet` (DebugTrace is the no-op), `trace` (a real hook),
# `diagnostic` (the trace hook and the lines of src/os/diagnostic.h), or `simulator` (the
# quiet library with its I2C calls and status read answered in the process by the
# simulated controller, sim/flavour/in_process.cpp: no i2cW.dll, no driver).
function(zelh8w_dll target flavour)
  set(defines)
  set(extra)
  set(i2c i2cW_import)
  if(flavour STREQUAL "trace")
    set(defines ZELH8W_TRACE)
  elseif(flavour STREQUAL "diagnostic")
    set(defines ZELH8W_TRACE ZELH8W_DIAGNOSTIC)
    set(extra src/os/diagnose.cpp)
  elseif(flavour STREQUAL "simulator")
    set(extra sim/flavour/in_process.cpp)
    set(i2c sim_model)
  elseif(NOT flavour STREQUAL "quiet")
    message(FATAL_ERROR "zelh8w_dll: unknown flavour '${flavour}'")
  endif()
  zelh8w_program(${target} SHARED STRICT
    SOURCES ${ZELH8W_SOURCES} src/os/debug_trace.cpp ${extra} src/os/ZELH8w.def
    INCLUDES ${ZELH8W_INCLUDES}
    DEFINES ${defines}
    # Each object's frame sizes (.su) and its measured call graph (.ci) for the benchmark's
    # stack figures.
    OPTIONS -fno-exceptions -fno-rtti -fstack-usage -fcallgraph-info=su
    LIBS ${i2c} user32 advapi32 kernel32)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ZELH8w IMPORT_PREFIX "lib")
  add_dependencies(${target} i2cW_import_lib)
endfunction()

if(ZELH8W_DIAGNOSTIC)
  set(ZELH8W_DEFAULT_FLAVOUR diagnostic)
elseif(ZELH8W_TRACE)
  set(ZELH8W_DEFAULT_FLAVOUR trace)
else()
  set(ZELH8W_DEFAULT_FLAVOUR quiet)
endif()
zelh8w_dll(ZELH8w ${ZELH8W_DEFAULT_FLAVOUR})
# The trace, diagnostic and simulator builds beside it, each in a folder of its own, for
# their tests, for h8trace sessions and for the release.
foreach(flavour trace diagnostic simulator)
  zelh8w_dll(ZELH8w_${flavour} ${flavour})
  set_target_properties(ZELH8w_${flavour} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/${flavour}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${flavour}")
endforeach()

# The check's third argument says whether OutputDebugStringA must be imported.
if(ZELH8W_DEFAULT_FLAVOUR STREQUAL "quiet")
  set(ZELH8W_DEFAULT_HOOK quiet)
else()
  set(ZELH8W_DEFAULT_HOOK trace)
endif()
add_test(NAME dll_tables
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w>" ${ZELH8W_DEFAULT_HOOK})
add_test(NAME dll_tables_trace_build
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w_trace>" trace)
add_test(NAME dll_tables_diagnostic_build
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w_diagnostic>" trace)
# The diagnostic flavour's texts are in its own DLL and in no other.
if(ZELH8W_DEFAULT_FLAVOUR STREQUAL "diagnostic")
  set(ZELH8W_DEFAULT_TEXTS present)
else()
  set(ZELH8W_DEFAULT_TEXTS absent)
endif()
foreach(check "dll_flavour_texts;ZELH8w;${ZELH8W_DEFAULT_TEXTS}"
              "dll_flavour_texts_trace_build;ZELH8w_trace;absent"
              "dll_flavour_texts_diagnostic_build;ZELH8w_diagnostic;present")
  list(GET check 0 name)
  list(GET check 1 target)
  list(GET check 2 expect)
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_flavour_texts.sh" "${CMAKE_OBJCOPY}"
            "${CMAKE_SOURCE_DIR}/src" "$<TARGET_FILE:${target}>" ${expect})
endforeach()
set_tests_properties(dll_tables dll_tables_trace_build dll_tables_diagnostic_build
                     dll_flavour_texts dll_flavour_texts_trace_build
                     dll_flavour_texts_diagnostic_build
                     PROPERTIES LABELS package)

include(cmake/tools.cmake)
include(cmake/twin.cmake)
include(cmake/simulator.cmake)
include(cmake/python-client.cmake)
include(clients/dotnet/dotnet.cmake)
include(cmake/release.cmake)

find_program(WINE_PROGRAM wine)
option(ZELH8W_WINE_TESTS "Run the end-to-end tests under Wine" ON)
if(ZELH8W_WINE_TESTS AND WINE_PROGRAM)
  include(cmake/wine-tests.cmake)
  include(cmake/wine64-tests.cmake)
  include(cmake/twin-tests.cmake)
  include(clients/dotnet/dotnet-tests.cmake)
  include(cmake/bench.cmake)
endif()
