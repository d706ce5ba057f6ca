# The tools that ship beside the DLL. They load it at run time, as clients do.

# nlohmann-json, header only. Under mingw, -I/usr/include would let the host's C headers
# shadow mingw's, so the include folder holds a link to that one library alone.
set(ZELH8W_JSON_HEADERS /usr/include/nlohmann CACHE PATH "Folder of nlohmann/json.hpp")
if(NOT EXISTS "${ZELH8W_JSON_HEADERS}/json.hpp")
  message(FATAL_ERROR "nlohmann-json not found in ${ZELH8W_JSON_HEADERS} (nlohmann-json3-dev)")
endif()
set(ZELH8W_JSON_INCLUDE "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${ZELH8W_JSON_INCLUDE}")
file(CREATE_LINK "${ZELH8W_JSON_HEADERS}" "${ZELH8W_JSON_INCLUDE}/nlohmann" SYMBOLIC)

include(cmake/h8cmd-core.cmake)
# Every other source of tools/h8cmd: a new verb's file joins by being there (verbs.h says
# how).
file(GLOB H8CMD_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/h8cmd/*.cpp")
get_target_property(H8CMD_CORE_SOURCES h8cmd_core SOURCES)
list(TRANSFORM H8CMD_CORE_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
list(REMOVE_ITEM H8CMD_SOURCES ${H8CMD_CORE_SOURCES})
# UTF-8 inside, UTF-16 towards Windows (tools/text); -municode: wmain, the command line
# as UTF-16.
file(GLOB TOOL_TEXT_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/text/*.cpp")
zelh8w_program(h8cmd
  SOURCES ${H8CMD_SOURCES} ${TOOL_TEXT_SOURCES}
  INCLUDES "${CMAKE_SOURCE_DIR}/tools/text" "${CMAKE_SOURCE_DIR}/x64/shared"
  LIBS h8cmd_core zelh8w_loader version sim_model)
file(GLOB H8TRACE_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/h8trace/*.cpp")
list(REMOVE_ITEM H8TRACE_SOURCES "${CMAKE_SOURCE_DIR}/tools/h8trace/options.cpp")
zelh8w_program(h8trace
  SOURCES ${H8TRACE_SOURCES} ${TOOL_TEXT_SOURCES}
  INCLUDES "${CMAKE_SOURCE_DIR}/tools/text"
  DEFINES ZELH8W_VERSION="${PROJECT_VERSION}"
  LIBS h8trace_options zelh8w_facts)
target_link_options(h8cmd PRIVATE -municode)
target_link_options(h8trace PRIVATE -municode)

# Every failure message of h8cmd and its doctor has its row in both troubleshooting tables.
add_test(NAME troubleshooting_covers_messages
  COMMAND "${CMAKE_SOURCE_DIR}/tests/dll/check_troubleshooting.sh"
          "${CMAKE_SOURCE_DIR}/tools/h8cmd" "${CMAKE_SOURCE_DIR}/README.md"
          "${CMAKE_SOURCE_DIR}/cmake/release-readme.txt")
set_tests_properties(troubleshooting_covers_messages PROPERTIES LABELS package)
