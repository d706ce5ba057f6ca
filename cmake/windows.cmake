# The Windows build: ZELH8w.dll, PE32 for i386, its tools and release; under Wine also the
# stand-ins and the end-to-end clients.

# The DLL, the stand-in i2cW.dll and the clients side by side, as they are installed.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Import library for the outside I2C access library, made from our own list of its names.
set(I2CW_IMPORT_LIB "${CMAKE_BINARY_DIR}/libi2cW.a")
add_custom_command(
  OUTPUT "${I2CW_IMPORT_LIB}"
  COMMAND "${CMAKE_DLLTOOL}" --input-def "${CMAKE_SOURCE_DIR}/src/os/i2cW.def"
          --dllname i2cW.dll --output-lib "${I2CW_IMPORT_LIB}"
  DEPENDS "${CMAKE_SOURCE_DIR}/src/os/i2cW.def"
  COMMENT "Import library for i2cW.dll")
add_custom_target(i2cW_import_lib DEPENDS "${I2CW_IMPORT_LIB}")
add_library(i2cW_import STATIC IMPORTED GLOBAL)
set_target_properties(i2cW_import PROPERTIES IMPORTED_LOCATION "${I2CW_IMPORT_LIB}")
add_dependencies(i2cW_import i2cW_import_lib)

option(ZELH8W_TRACE "Send the trace points to the debugger channel (OutputDebugStringA)" OFF)

# One DLL target; `trace` makes DebugTrace a real hook instead of the no-op.
function(zelh8w_dll target trace)
  if(trace)
    set(defines ZELH8W_TRACE)
  endif()
  zelh8w_program(${target} SHARED STRICT
    SOURCES ${ZELH8W_SOURCES} src/os/debug_trace.cpp src/os/ZELH8w.def
    INCLUDES ${ZELH8W_INCLUDES}
    DEFINES ${defines}
    # Each object's frame sizes (.su) and its measured call graph (.ci) for the benchmark's
    # stack figures.
    OPTIONS -fno-exceptions -fno-rtti -fstack-usage -fcallgraph-info=su
    LIBS i2cW_import user32 advapi32 kernel32)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ZELH8w IMPORT_PREFIX "lib")
  add_dependencies(${target} i2cW_import_lib)
endfunction()

zelh8w_dll(ZELH8w ${ZELH8W_TRACE})
# The trace build beside it, for the trace tests and for h8trace sessions.
zelh8w_dll(ZELH8w_trace ON)
set_target_properties(ZELH8w_trace PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/trace"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/trace")

if(ZELH8W_TRACE)
  set(ZELH8W_DEFAULT_HOOK trace)
else()
  set(ZELH8W_DEFAULT_HOOK quiet)
endif()
add_test(NAME dll_tables
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w>" ${ZELH8W_DEFAULT_HOOK})
add_test(NAME dll_tables_trace_build
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w_trace>" trace)
set_tests_properties(dll_tables dll_tables_trace_build PROPERTIES LABELS package)

include(cmake/tools.cmake)
include(cmake/release.cmake)

find_program(WINE_PROGRAM wine)
option(ZELH8W_WINE_TESTS "Run the end-to-end tests under Wine" ON)
if(ZELH8W_WINE_TESTS AND WINE_PROGRAM)
  include(cmake/wine-tests.cmake)
  include(cmake/bench.cmake)
endif()
