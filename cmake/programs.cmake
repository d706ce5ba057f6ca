# One way to declare a program of either build, so that flags, warnings and the static
# run-time are set here and nowhere else.
#
#   zelh8w_program(NAME
#     [SHARED | STATIC | DRIVER] a DLL, a static library or a kernel driver (.sys);
#                                an executable otherwise
#     [STRICT]                   the library's warning set, warnings as errors
#     [C_STANDARD N]             for C sources
#     SOURCES file...
#     [LIBS target-or-lib...] [INCLUDES dir...] [DEFINES name...] [OPTIONS flag...])
#
# On Windows every program but a driver carries the C and C++ run-times inside it, so a
# client needs only Windows itself (and i2cW.dll for the library). A driver links
# nothing but ntoskrnl. The optimisation level comes from the build type alone.

set(ZELH8W_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
set(ZELH8W_PROGRAM_WARNINGS -Wall -Wextra)

function(zelh8w_program name)
  cmake_parse_arguments(P "SHARED;STATIC;DRIVER;STRICT" "C_STANDARD"
                        "SOURCES;LIBS;INCLUDES;DEFINES;OPTIONS" ${ARGN})
  if(P_SHARED)
    add_library(${name} SHARED ${P_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
  elseif(P_STATIC)
    add_library(${name} STATIC ${P_SOURCES})
  elseif(P_DRIVER)
    add_library(${name} MODULE ${P_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".sys")
  else()
    add_executable(${name} ${P_SOURCES})
  endif()

  if(P_STRICT)
    target_compile_options(${name} PRIVATE ${ZELH8W_WARNINGS})
  else()
    target_compile_options(${name} PRIVATE ${ZELH8W_PROGRAM_WARNINGS})
  endif()
  if(P_C_STANDARD)
    set_target_properties(${name} PROPERTIES C_STANDARD ${P_C_STANDARD} C_STANDARD_REQUIRED ON
                                             C_EXTENSIONS OFF)
  endif()
  if(P_OPTIONS)
    target_compile_options(${name} PRIVATE ${P_OPTIONS})
  endif()
  if(P_INCLUDES)
    target_include_directories(${name} PRIVATE ${P_INCLUDES})
  endif()
  if(P_DEFINES)
    target_compile_definitions(${name} PRIVATE ${P_DEFINES})
  endif()
  if(P_LIBS)
    target_link_libraries(${name} PRIVATE ${P_LIBS})
  endif()

  if(WIN32)
    # The same bytes from any folder at any time: source and build paths written relative
    # in debug information and __FILE__ (the later, deeper map wins), no link time stamp,
    # and a fixed image base instead of one that ld derives from the output path.
    target_compile_options(${name} PRIVATE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                           "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
    if(NOT P_STATIC)
      target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp
                          -Wl,--disable-auto-image-base)
    endif()
  endif()
  if(WIN32 AND NOT P_STATIC)
    if(P_DRIVER)
      # Native subsystem, no run-time at all. The entry symbol is decorated on i386 only.
      if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(entry DriverEntry)
      else()
        set(entry _DriverEntry@8)
      endif()
      target_compile_options(${name} PRIVATE -fno-stack-protector)
      target_link_options(${name} PRIVATE -nostdlib -nostartfiles -Wl,--subsystem,native
                          -Wl,-e,${entry})
      target_link_libraries(${name} PRIVATE ntoskrnl)
    else()
      target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    if(NOT P_SHARED AND NOT P_DRIVER)
      # A program that needs none of the compatibility shims of a terminal server's
      # sessions (its INI files and registry kept per user).
      target_link_options(${name} PRIVATE -Wl,--tsaware -fstack-protector-strong)
    endif()
  endif()
  if(WIN32 AND NOT P_SHARED AND NOT P_DRIVER)
    # Stack canaries in programs and the static libraries they are made of. Not in a DLL:
    # their set-up (libssp, linked in) adds imports (CryptGenRandom and more) to a fixed
    # list, and runs them in the DLL's initialisation, under the loader lock.
    target_compile_options(${name} PRIVATE -fstack-protector-strong)
  endif()
endfunction()
