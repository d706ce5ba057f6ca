# The client-side loader of ZELH8w.dll (tools/loader): header only, on the public header
# alone. Programs that load the DLL at run time link `zelh8w_loader` for its include
# folders; it brings no library and no other dependency.
add_library(zelh8w_loader INTERFACE)
target_include_directories(zelh8w_loader INTERFACE "${CMAKE_SOURCE_DIR}/include"
                                                   "${CMAKE_SOURCE_DIR}/tools/loader")
