# The Windows build: ZELH8w.dll, PE32 for i386; under Wine also the stand-ins and the
# end-to-end clients.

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
  add_library(${target} SHARED ${ZELH8W_SOURCES} src/os/debug_trace.cpp src/os/ZELH8w.def)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ZELH8w IMPORT_PREFIX "lib")
  target_include_directories(${target} PRIVATE ${ZELH8W_INCLUDES})
  target_compile_options(${target} PRIVATE ${ZELH8W_WARNINGS} -fno-exceptions -fno-rtti -O2
                         -fstack-usage)
  if(trace)
    target_compile_definitions(${target} PRIVATE ZELH8W_TRACE)
  endif()
  # The run-times go inside the DLL: clients get one file that needs only Windows itself
  # and i2cW.dll.
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
                      $<$<CONFIG:Release>:-s>)
  target_link_libraries(${target} PRIVATE i2cW_import user32 advapi32 kernel32)
  add_dependencies(${target} i2cW_import_lib)
endfunction()

zelh8w_dll(ZELH8w ${ZELH8W_TRACE})
# The trace build beside it, for the trace tests and for h8trace sessions.
zelh8w_dll(ZELH8w_trace ON)
set_target_properties(ZELH8w_trace PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/trace"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/trace")

add_executable(h8cmd tools/h8cmd/h8cmd.cpp tools/h8cmd/command_line.cpp)
target_include_directories(h8cmd PRIVATE include)
add_executable(h8trace tools/h8trace/h8trace.cpp)
# The client examples of docs/clients.md, built (and run under Wine) so they stay true.
add_executable(client_runtime docs/examples/client_runtime.c)
add_executable(client_linked docs/examples/client_linked.c)
target_link_libraries(client_linked PRIVATE ZELH8w)
foreach(example client_runtime client_linked)
  target_include_directories(${example} PRIVATE include)
  target_compile_options(${example} PRIVATE -O2 -Wall -Werror)
  target_link_options(${example} PRIVATE -static)
endforeach()

foreach(tool h8cmd h8trace)
  target_compile_options(${tool} PRIVATE -O2 -Wall -Wextra)
  target_link_options(${tool} PRIVATE -static -static-libgcc -static-libstdc++
                      $<$<CONFIG:Release>:-s>)
endforeach()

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


# What the release package holds (see ./x package).
install(TARGETS ZELH8w RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
install(FILES "$<TARGET_FILE:ZELH8w_trace>" DESTINATION trace)
install(TARGETS h8cmd h8trace RUNTIME DESTINATION .)
install(FILES include/ZELH8w.h DESTINATION include)
install(FILES src/os/ZELH8w.def DESTINATION lib)
install(DIRECTORY docs/ DESTINATION docs)
install(FILES cmake/release-readme.txt DESTINATION . RENAME README.txt)

set(ZELH8W_PACKAGE_NAME "ZELH8w-${PROJECT_VERSION}-win32")
add_custom_target(dist
  COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_DIR=${CMAKE_SOURCE_DIR}/dist
          -DNAME=${ZELH8W_PACKAGE_NAME} -P "${CMAKE_SOURCE_DIR}/cmake/make_package.cmake"
  COMMENT "Release package dist/${ZELH8W_PACKAGE_NAME}.zip")

find_program(WINE_PROGRAM wine)
option(ZELH8W_WINE_TESTS "Run the end-to-end tests under Wine" ON)
if(ZELH8W_WINE_TESTS AND WINE_PROGRAM)
  include(cmake/wine-tests.cmake)
endif()
