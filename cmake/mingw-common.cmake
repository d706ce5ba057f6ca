# What the mingw-w64 toolchain files share: Debian's cross compilers for ZELH8W_TRIPLE
# (posix thread model), and its sysroot for libraries and headers only.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${ZELH8W_TRIPLE}-gcc-posix ${ZELH8W_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZELH8W_TRIPLE}-g++-posix ${ZELH8W_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZELH8W_TRIPLE}-windres)
find_program(CMAKE_DLLTOOL NAMES ${ZELH8W_TRIPLE}-dlltool REQUIRED)
find_program(ZELH8W_OBJDUMP NAMES ${ZELH8W_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELH8W_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
