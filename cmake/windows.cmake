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

add_library(ZELH8w SHARED ${ZELH8W_SOURCES} src/os/debug_trace.cpp src/os/ZELH8w.def)
set_target_properties(ZELH8w PROPERTIES PREFIX "" OUTPUT_NAME ZELH8w IMPORT_PREFIX "lib")
target_include_directories(ZELH8w PRIVATE ${ZELH8W_INCLUDES})
target_compile_options(ZELH8w PRIVATE ${ZELH8W_WARNINGS} -fno-exceptions -fno-rtti -O2)
# The run-times go inside the DLL: clients get one file that needs only Windows itself
# and i2cW.dll.
target_link_options(ZELH8w PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(ZELH8w PRIVATE i2cW_import user32 advapi32 kernel32)
add_dependencies(ZELH8w i2cW_import_lib)

add_test(NAME dll_tables
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_tables.sh" "${ZELH8W_OBJDUMP}"
          "$<TARGET_FILE:ZELH8w>")

find_program(WINE_PROGRAM wine)
option(ZELH8W_WINE_TESTS "Run the end-to-end tests under Wine" ON)
if(ZELH8W_WINE_TESTS AND WINE_PROGRAM)
  include(cmake/wine-tests.cmake)
endif()
