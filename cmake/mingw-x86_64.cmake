# Cross-build for 64-bit Windows: the x86-64 side of the end-to-end suite (the stand-in
# driver as the WoW64 prefix needs it, the service helper, lock peer and bridge client).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELH8W_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
