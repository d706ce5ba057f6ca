# The release: what the package holds (./x package, the `dist` target), the file
# properties that name the one version, the import library for Microsoft's linker, the
# CMake package files, and the checks on all of it. make_package.cmake turns the install
# tree into the zips.
set(ZELH8W_RELEASE_DIR "${CMAKE_BINARY_DIR}/release")
file(MAKE_DIRECTORY "${ZELH8W_RELEASE_DIR}")

# The documented clients, built so that they stay true.
zelh8w_program(client_runtime SOURCES docs/examples/client_runtime.c INCLUDES include
               OPTIONS -Werror)
zelh8w_program(client_linked SOURCES docs/examples/client_linked.c INCLUDES include
               OPTIONS -Werror LIBS ZELH8w)

include(cmake/version-resource.cmake)

# zelh8w_dll_flavour(TARGET FOLDER DESCRIPTION): one flavour of ZELH8w.dll in the package,
# in FOLDER ("." for the top). Every flavour that this build makes goes in; one switched
# off by its option is left out.
function(zelh8w_dll_flavour target folder description)
  if(NOT TARGET ${target})
    return()
  endif()
  zelh8w_version_resource(${target} ZELH8w.dll "${description}")
  install(FILES "$<TARGET_FILE:${target}>" DESTINATION "${folder}")
  if(folder STREQUAL ".")
    set_property(GLOBAL APPEND PROPERTY ZELH8W_DLL_FLAVOURS "ZELH8w.dll")
  else()
    set_property(GLOBAL APPEND PROPERTY ZELH8W_DLL_FLAVOURS "${folder}/ZELH8w.dll")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELH8W_VERSIONED_TARGETS ${target})
endfunction()

# The flavours of the DLL, one line each.
zelh8w_dll_flavour(ZELH8w . "H8 controller library")
zelh8w_dll_flavour(ZELH8w_trace trace "H8 controller library, trace build")
zelh8w_dll_flavour(ZELH8w_diagnostic diagnostic "H8 controller library, diagnostic build")
zelh8w_dll_flavour(ZELH8w_simulator simulator
  "H8 controller library, simulator flavour: no hardware is used")

zelh8w_version_resource(h8cmd h8cmd.exe "H8 controller command line client")
zelh8w_version_resource(h8trace h8trace.exe "Debug output of a program and its DLLs")
set_property(GLOBAL APPEND PROPERTY ZELH8W_VERSIONED_TARGETS h8cmd h8trace)
install(TARGETS h8cmd h8trace RUNTIME DESTINATION .)

# Import libraries: mingw's from the link, and Microsoft's, made from the export list by
# LLVM's dlltool (names undecorated in the .def; it adds the i386 underscore itself).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZELH8W_LIB_MACHINE i386:x86-64)
else()
  set(ZELH8W_LIB_MACHINE i386)
endif()
find_program(ZELH8W_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-14 REQUIRED)
set(ZELH8W_MSVC_IMPORT_LIB "${ZELH8W_RELEASE_DIR}/ZELH8w.lib")
add_custom_command(OUTPUT "${ZELH8W_MSVC_IMPORT_LIB}"
  COMMAND "${ZELH8W_LLVM_DLLTOOL}" -m ${ZELH8W_LIB_MACHINE}
          -d "${CMAKE_SOURCE_DIR}/src/os/ZELH8w.def" -l "${ZELH8W_MSVC_IMPORT_LIB}"
  DEPENDS "${CMAKE_SOURCE_DIR}/src/os/ZELH8w.def"
  COMMENT "Import library ZELH8w.lib for Microsoft's linker")
add_custom_target(zelh8w_msvc_import_lib ALL DEPENDS "${ZELH8W_MSVC_IMPORT_LIB}")
install(FILES "$<TARGET_LINKER_FILE:ZELH8w>" "${ZELH8W_MSVC_IMPORT_LIB}" src/os/ZELH8w.def
        DESTINATION lib)

# The 64-bit twin as a 64-bit program has it beside itself: x64/ZELH8w.dll and
# x64/ZELH8w32/ (the helper and the 32-bit DLL, which share the twin's version); its
# import libraries in x64/lib, Microsoft's made as the 32-bit one is.
set(ZELH8W_X64_FILES)
if(TARGET x86_64_twin)
  set(ZELH8W_X64_FILES x64/ZELH8w.dll x64/ZELH8w32/ZELH8w32host.exe x64/ZELH8w32/ZELH8w.dll
      x64/diagnostic/ZELH8w.dll x64/diagnostic/ZELH8w32/ZELH8w32host.exe
      x64/diagnostic/ZELH8w32/ZELH8w.dll)
  zelh8w_version_resource(ZELH8w32host ZELH8w32host.exe "Helper of the 64-bit ZELH8w.dll")
  set_property(GLOBAL APPEND PROPERTY ZELH8W_VERSIONED_TARGETS ZELH8w32host)
  install(FILES "${ZELH8W_X64_BIN}/ZELH8w.dll" DESTINATION x64)
  install(TARGETS ZELH8w32host RUNTIME DESTINATION x64/ZELH8w32)
  install(FILES "$<TARGET_FILE:ZELH8w>" DESTINATION x64/ZELH8w32)
  # Its diagnostic flavour beside a folder of its own, whose helper loads the 32-bit
  # diagnostic DLL.
  install(FILES "${ZELH8W_X64_BIN}/diagnostic/ZELH8w.dll" DESTINATION x64/diagnostic)
  install(TARGETS ZELH8w32host RUNTIME DESTINATION x64/diagnostic/ZELH8w32)
  install(FILES "$<TARGET_FILE:ZELH8w_diagnostic>" DESTINATION x64/diagnostic/ZELH8w32)
  # The simulator flavour's folder holds the twin's layout over it: the same twin and
  # helper, with the simulator flavour as the 32-bit DLL.
  list(APPEND ZELH8W_X64_FILES simulator/x64/ZELH8w.dll simulator/x64/ZELH8w32/ZELH8w32host.exe
       simulator/x64/ZELH8w32/ZELH8w.dll)
  install(FILES "${ZELH8W_X64_BIN}/ZELH8w.dll" DESTINATION simulator/x64)
  install(TARGETS ZELH8w32host RUNTIME DESTINATION simulator/x64/ZELH8w32)
  install(FILES "$<TARGET_FILE:ZELH8w_simulator>" DESTINATION simulator/x64/ZELH8w32)
  set(ZELH8W_X64_MSVC_IMPORT_LIB "${ZELH8W_RELEASE_DIR}/x64/ZELH8w.lib")
  add_custom_command(OUTPUT "${ZELH8W_X64_MSVC_IMPORT_LIB}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ZELH8W_RELEASE_DIR}/x64"
    COMMAND "${ZELH8W_LLVM_DLLTOOL}" -m i386:x86-64
            -d "${CMAKE_SOURCE_DIR}/src/os/ZELH8w.def" -l "${ZELH8W_X64_MSVC_IMPORT_LIB}"
    DEPENDS "${CMAKE_SOURCE_DIR}/src/os/ZELH8w.def"
    COMMENT "Import library x64/ZELH8w.lib for Microsoft's linker")
  add_custom_target(zelh8w_x64_msvc_import_lib ALL DEPENDS "${ZELH8W_X64_MSVC_IMPORT_LIB}")
  install(FILES "${CMAKE_BINARY_DIR}/x86_64-twin/lib/libZELH8w.dll.a"
                "${ZELH8W_X64_MSVC_IMPORT_LIB}" DESTINATION x64/lib)
endif()

# CMake package: find_package(ZELH8w CONFIG) gives the imported target ZELH8w::ZELH8w of
# the consumer's pointer size.
include(CMakePackageConfigHelpers)
configure_file(cmake/ZELH8wConfig.cmake.in "${ZELH8W_RELEASE_DIR}/ZELH8wConfig.cmake" @ONLY)
# With the twin in the package it serves both pointer sizes; without, 32-bit alone.
set(arch_independent)
if(ZELH8W_X64_FILES)
  set(arch_independent ARCH_INDEPENDENT)
endif()
write_basic_package_version_file("${ZELH8W_RELEASE_DIR}/ZELH8wConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ${arch_independent})
install(FILES "${ZELH8W_RELEASE_DIR}/ZELH8wConfig.cmake"
              "${ZELH8W_RELEASE_DIR}/ZELH8wConfigVersion.cmake"
        DESTINATION lib/cmake/ZELH8w)

install(FILES include/ZELH8w.h DESTINATION include)
install(DIRECTORY docs/ DESTINATION docs)
# README.txt names the wheel, whose file name carries the version.
configure_file(cmake/release-readme.txt "${ZELH8W_RELEASE_DIR}/README.txt" @ONLY)
install(FILES "${ZELH8W_RELEASE_DIR}/README.txt" DESTINATION .)
install(FILES LICENSE.txt CHANGELOG.md DESTINATION .)

# What make_package.cmake and the package checks need to know about this build: one file
# for CMake, one for the shell.
set(ZELH8W_PACKAGE_NAME "ZELH8w-${PROJECT_VERSION}-windows")
get_property(ZELH8W_DLL_FLAVOURS GLOBAL PROPERTY ZELH8W_DLL_FLAVOURS)
find_program(ZELH8W_PYTHON NAMES python3 REQUIRED)
find_program(ZELH8W_X64_OBJCOPY x86_64-w64-mingw32-objcopy)
find_program(ZELH8W_X64_OBJDUMP x86_64-w64-mingw32-objdump)
find_program(ZELH8W_OSSLSIGNCODE NAMES osslsigncode)
find_program(ZELH8W_MSVC_CLANG NAMES clang clang-19)
find_program(ZELH8W_LLD_LINK NAMES lld-link lld-link-19)
set(ZELH8W_PACKAGE_SETTINGS "${ZELH8W_RELEASE_DIR}/package-settings.cmake")
# The NuGet package and the .NET SDK that the C# tests use, when this build has them.
set(ZELH8W_DOTNET_ASSEMBLY_DIR "")
set(ZELH8W_NUPKG "")
set(ZELH8W_DOTNET_DIR_IF_BUILT "")
set(ZELH8W_DOTNET_SDK_WORDS "")
if(ZELH8W_DOTNET_ASSEMBLY)
  get_filename_component(ZELH8W_DOTNET_ASSEMBLY_DIR "${ZELH8W_DOTNET_ASSEMBLY}" DIRECTORY)
  set(ZELH8W_NUPKG "ZELH8w.${PROJECT_VERSION}.nupkg")
  set(ZELH8W_DOTNET_DIR_IF_BUILT "${ZELH8W_DOTNET_DIR}")
  string(REPLACE ";" " " ZELH8W_DOTNET_SDK_WORDS "${ZELH8W_DOTNET_SDK}")
endif()
file(CONFIGURE OUTPUT "${ZELH8W_PACKAGE_SETTINGS}" @ONLY CONTENT [[
set(BUILD_DIR "@CMAKE_BINARY_DIR@")
set(SOURCE_DIR "@CMAKE_SOURCE_DIR@")
set(NAME "@ZELH8W_PACKAGE_NAME@")
set(OBJCOPY "@CMAKE_OBJCOPY@")
set(OBJCOPY_X64 "@ZELH8W_X64_OBJCOPY@")
set(PYTHON "@ZELH8W_PYTHON@")
set(OSSLSIGNCODE "@ZELH8W_OSSLSIGNCODE@")
set(VERSION "@PROJECT_VERSION@")
set(DOTNET_ASSEMBLY_DIR "@ZELH8W_DOTNET_ASSEMBLY_DIR@")
]])
string(REPLACE ";" " " ZELH8W_DLL_FLAVOURS_WORDS "${ZELH8W_DLL_FLAVOURS}")
string(REPLACE ";" " " ZELH8W_X64_FILES_WORDS "${ZELH8W_X64_FILES}")
file(CONFIGURE OUTPUT "${ZELH8W_RELEASE_DIR}/package-settings.sh" @ONLY CONTENT [[
source_dir="@CMAKE_SOURCE_DIR@"
name="@ZELH8W_PACKAGE_NAME@"
version="@PROJECT_VERSION@"
dll_flavours="@ZELH8W_DLL_FLAVOURS_WORDS@"
x64_files="@ZELH8W_X64_FILES_WORDS@"
python="@ZELH8W_PYTHON@"
osslsigncode="@ZELH8W_OSSLSIGNCODE@"
llvm_dlltool="@ZELH8W_LLVM_DLLTOOL@"
msvc_clang="@ZELH8W_MSVC_CLANG@"
lld_link="@ZELH8W_LLD_LINK@"
objdump="@ZELH8W_OBJDUMP@"
objdump_x64="@ZELH8W_X64_OBJDUMP@"
toolchain_file="@CMAKE_TOOLCHAIN_FILE@"
nupkg="@ZELH8W_NUPKG@"
dotnet_dir="@ZELH8W_DOTNET_DIR_IF_BUILT@"
dotnet_sdk="@ZELH8W_DOTNET_SDK_WORDS@"
]])

# The release zip, made once for the checks that read it (fixture release-zip).
set(ZELH8W_RELEASE_ZIP "${CMAKE_BINARY_DIR}/release-zip/${ZELH8W_PACKAGE_NAME}.zip")
add_test(NAME release_zip
  COMMAND "${CMAKE_COMMAND}" -DSETTINGS=${ZELH8W_PACKAGE_SETTINGS}
          -DOUT_DIR=${CMAKE_BINARY_DIR}/release-zip -DSTAGE_DIR=${CMAKE_BINARY_DIR}/release-zip/stage
          -P "${CMAKE_SOURCE_DIR}/cmake/make_package.cmake")
set_tests_properties(release_zip PROPERTIES FIXTURES_SETUP release-zip LABELS package)
# README.txt's file list, both SHA256SUMS and docs/ against the zip and the tree.
add_test(NAME release_file_lists
  COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/release/check_zip_lists.py"
          "${ZELH8W_RELEASE_ZIP}" "${CMAKE_SOURCE_DIR}/docs")
set_tests_properties(release_file_lists PROPERTIES FIXTURES_REQUIRED release-zip
                     LABELS package)
# The docs as the zip holds them: a passage that names the source tree says so.
add_test(NAME release_docs_say_source_tree
  COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/release/check_doc_sources.py"
          "${CMAKE_SOURCE_DIR}/docs")
set_tests_properties(release_docs_say_source_tree PROPERTIES LABELS package)

add_custom_target(dist
  COMMAND "${CMAKE_COMMAND}" -DSETTINGS=${ZELH8W_PACKAGE_SETTINGS}
          -DOUT_DIR=${CMAKE_SOURCE_DIR}/dist -P "${CMAKE_SOURCE_DIR}/cmake/make_package.cmake"
  COMMENT "Release package dist/${ZELH8W_PACKAGE_NAME}.zip")

# Checks on the release that need no Wine; the unpacked package runs in wine-tests.cmake.
get_property(versioned GLOBAL PROPERTY ZELH8W_VERSIONED_TARGETS)
set(versioned_files)
foreach(target IN LISTS versioned)
  list(APPEND versioned_files "$<TARGET_FILE:${target}>")
endforeach()
if(TARGET x86_64_twin)
  list(APPEND versioned_files "${ZELH8W_X64_BIN}/ZELH8w.dll"
       "${ZELH8W_X64_BIN}/diagnostic/ZELH8w.dll")
endif()
add_test(NAME release_version_resources
  COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/release/pe_version.py"
          ${PROJECT_VERSION} ${versioned_files})
# pe_flags.py itself: each mark it checks, cleared in a copy of a built file, is named.
set(pe_flags_files "$<TARGET_FILE:ZELH8w>" "$<TARGET_FILE:h8cmd>")
if(TARGET x86_64_twin)
  list(APPEND pe_flags_files "${ZELH8W_X64_BIN}/ZELH8w.dll")
endif()
add_test(NAME release_pe_flags_catch_each_mark
  COMMAND "${ZELH8W_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/release/pe_flags_test.py"
          ${pe_flags_files})
set_tests_properties(release_pe_flags_catch_each_mark PROPERTIES LABELS package)
# The programs that carry the version, to be built alone, and their files, one a line.
add_custom_target(zelh8w_versioned)
add_dependencies(zelh8w_versioned ${versioned})
if(TARGET x86_64_twin)
  add_dependencies(zelh8w_versioned x86_64_twin)
endif()
string(REPLACE ";" "\n" versioned_lines "${versioned_files}")
file(GENERATE OUTPUT "${ZELH8W_RELEASE_DIR}/versioned-files.txt" CONTENT "${versioned_lines}\n")
# A copy of the tree with another version, the versioned programs alone: about a minute.
add_test(NAME release_other_version
  COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_other_version.sh" "${CMAKE_SOURCE_DIR}"
          "${ZELH8W_RELEASE_DIR}/other-version")
add_test(NAME release_header_every_compiler
  COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_header.sh" "${CMAKE_SOURCE_DIR}")
add_test(NAME release_examples_compile
  COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_examples.sh" "${CMAKE_SOURCE_DIR}"
          "${ZELH8W_RELEASE_DIR}/examples-test")
add_test(NAME release_signing
  COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_signing.sh" "${CMAKE_BINARY_DIR}")
# Builds the whole tree twice more, from two folders: a couple of minutes.
add_test(NAME release_reproducible
  COMMAND "${CMAKE_SOURCE_DIR}/tests/release/check_reproducible.sh" "${CMAKE_SOURCE_DIR}"
          "${ZELH8W_RELEASE_DIR}/reproducible")
set_tests_properties(release_version_resources release_header_every_compiler
  release_examples_compile release_signing release_reproducible release_other_version
  PROPERTIES LABELS package)
set_tests_properties(release_reproducible PROPERTIES TIMEOUT 900)
