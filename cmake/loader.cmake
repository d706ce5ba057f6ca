# The client-side loader of ZELH8w.dll (loader/): header only, on the public header
# alone. Programs that load the DLL at run time link `zelh8w_loader` for its include
# folders; it brings no library and no other dependency. Both builds have it: the host
# build's code that calls through the export table (zelh8w_exports.h) links it too.
add_library(zelh8w_loader INTERFACE)
target_include_directories(zelh8w_loader INTERFACE "${CMAKE_SOURCE_DIR}/include"
                                                   "${CMAKE_SOURCE_DIR}/loader")

# The bridge's clients' pipe helper (tools/line_pipe): header only, Windows API only, for
# programs of either bitness.
add_library(line_pipe INTERFACE)
target_include_directories(line_pipe INTERFACE "${CMAKE_SOURCE_DIR}/tools/line_pipe")
