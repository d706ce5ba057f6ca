# The part of h8cmd that needs no Windows: its command line and the bridge's request
# handling, with the texts they share. h8cmd, the host tests, the fuzz target and the
# bench link it rather than compile its sources again.
zelh8w_program(h8cmd_core STATIC
  SOURCES tools/h8cmd/command_line.cpp tools/h8cmd/serve.cpp tools/h8cmd/serve_json.cpp
          tools/h8cmd/doctor_verdicts.cpp tools/h8cmd/doctor_host.cpp)
# The version that --version prints, seen by the tests too.
target_compile_definitions(h8cmd_core PUBLIC ZELH8W_VERSION="${PROJECT_VERSION}")
# Its headers by their own names ("serve.h") and by the tool's ("h8cmd/serve.h").
target_include_directories(h8cmd_core PUBLIC "${CMAKE_SOURCE_DIR}/tools/h8cmd"
                                             "${CMAKE_SOURCE_DIR}/tools" ${ZELH8W_JSON_INCLUDE})
target_link_libraries(h8cmd_core PUBLIC zelh8w_facts zelh8w_loader)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage for the fuzz target's search through the request handling; the other
  # programs that link it carry the counters unused.
  target_compile_options(h8cmd_core PRIVATE -fsanitize=fuzzer-no-link)
endif()

# h8trace's command line, likewise: h8trace and the host tests link it.
zelh8w_program(h8trace_options STATIC SOURCES tools/h8trace/options.cpp)
target_include_directories(h8trace_options PUBLIC "${CMAKE_SOURCE_DIR}/tools")
