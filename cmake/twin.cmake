# The 64-bit twin of ZELH8w.dll and its 32-bit helper. The twin is an inner x86-64 build
# tree (x64/CMakeLists.txt), made whenever the x86-64 mingw-w64 is there; the helper is
# built here. Both land in bin/x64 as a 64-bit program would have them:
#   bin/x64/ZELH8w.dll                    the twin
#   bin/x64/ZELH8w32/ZELH8w32host.exe     the helper
#   bin/x64/ZELH8w32/ZELH8w.dll           the real 32-bit DLL (and i2cW.dll beside it)
# and the diagnostic flavour likewise in bin/x64/diagnostic, with the 32-bit diagnostic DLL.
set(ZELH8W_X64_BIN "${CMAKE_BINARY_DIR}/bin/x64")
set(ZELH8W_TWIN_HELPER_DIR "${ZELH8W_X64_BIN}/ZELH8w32")
set(ZELH8W_TWIN_DIAGNOSTIC_HELPER_DIR "${ZELH8W_X64_BIN}/diagnostic/ZELH8w32")

# Windowless (GUI subsystem), tool code: it may use the whole language.
zelh8w_program(ZELH8w32host SOURCES x64/helper/helper_main.cpp x64/helper/requests.cpp
               OPTIONS -fno-exceptions LIBS zelh8w_loader shell32)
target_link_options(ZELH8w32host PRIVATE -mwindows)
set_target_properties(ZELH8w32host PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ZELH8W_TWIN_HELPER_DIR}")
# The 32-bit DLLs beside the helper, copied on every build: as a step of the helper's own
# link they went stale whenever a DLL changed and the helper did not.
add_custom_target(twin_helper_folder ALL
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:ZELH8w>" "${ZELH8W_TWIN_HELPER_DIR}/"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZELH8W_TWIN_DIAGNOSTIC_HELPER_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:ZELH8w32host>"
          "$<TARGET_FILE:ZELH8w_diagnostic>" "${ZELH8W_TWIN_DIAGNOSTIC_HELPER_DIR}/"
  VERBATIM)
add_dependencies(twin_helper_folder ZELH8w32host ZELH8w ZELH8w_diagnostic)

find_program(ZELH8W_X64_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT ZELH8W_X64_CXX)
  message(STATUS "No x86-64 mingw-w64 (./x setup installs it): the 64-bit twin is left out")
  return()
endif()
include(ExternalProject)
ExternalProject_Add(x86_64_twin
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/x64"
  BINARY_DIR "${CMAKE_BINARY_DIR}/x86_64-twin"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake"
             "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DZELH8W_X64_BIN=${ZELH8W_X64_BIN}"
             "-DZELH8W_VERSION=${PROJECT_VERSION}"
  BUILD_ALWAYS ON  # its own make decides what is out of date
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${ZELH8W_X64_BIN}/ZELH8w.dll" "${ZELH8W_X64_BIN}/diagnostic/ZELH8w.dll"
                   "${CMAKE_BINARY_DIR}/x86_64-twin/lib/libZELH8w.dll.a")
add_dependencies(x86_64_twin twin_helper_folder)

# The twin lives in client processes: its objects refer to no allocation or exception.
find_program(ZELH8W_X64_NM x86_64-w64-mingw32-nm)
find_program(ZELH8W_X64_OBJCOPY x86_64-w64-mingw32-objcopy)
set(twin_objects)
foreach(source twin_exports connections helper_process helper_start control_exchange peer_check
               helper_pipe decisions reply_check)
  list(APPEND twin_objects
       "${CMAKE_BINARY_DIR}/x86_64-twin/CMakeFiles/ZELH8w_twin.dir/dll/${source}.cpp.obj")
endforeach()
add_test(NAME twin_allocates_nothing
  COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check_no_allocation.sh" ${twin_objects}
          --nm "${ZELH8W_X64_NM}")
set_tests_properties(twin_allocates_nothing PROPERTIES LABELS package)

# The twin's diagnostic texts are in its diagnostic flavour and in no other build of it.
foreach(check "twin_flavour_texts;ZELH8w.dll;absent"
              "twin_flavour_texts_diagnostic_build;diagnostic/ZELH8w.dll;present")
  list(GET check 0 name)
  list(GET check 1 file)
  list(GET check 2 expect)
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_flavour_texts.sh" "${ZELH8W_X64_OBJCOPY}"
            "${CMAKE_SOURCE_DIR}/x64/dll:${CMAKE_SOURCE_DIR}/src/os/diagnostic.h" "${ZELH8W_X64_BIN}/${file}"
            ${expect})
  set_tests_properties(${name} PROPERTIES LABELS package)
endforeach()
