# What the release package holds (see ./x package), and the documented clients that go
# into it, built so that they stay true.
zelh8w_program(client_runtime SOURCES docs/examples/client_runtime.c INCLUDES include
               OPTIONS -Werror)
zelh8w_program(client_linked SOURCES docs/examples/client_linked.c INCLUDES include
               OPTIONS -Werror LIBS ZELH8w)

install(TARGETS ZELH8w RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
install(FILES "$<TARGET_FILE:ZELH8w_trace>" DESTINATION trace)
install(TARGETS h8cmd h8trace RUNTIME DESTINATION .)
install(FILES include/ZELH8w.h DESTINATION include)
install(FILES src/os/ZELH8w.def DESTINATION lib)
install(DIRECTORY docs/ DESTINATION docs)
install(FILES cmake/release-readme.txt DESTINATION . RENAME README.txt)

set(ZELH8W_PACKAGE_NAME "ZELH8w-${PROJECT_VERSION}-win32")
add_custom_target(dist
  COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_DIR=${CMAKE_SOURCE_DIR}/dist
          -DNAME=${ZELH8W_PACKAGE_NAME} -P "${CMAKE_SOURCE_DIR}/cmake/make_package.cmake"
  COMMENT "Release package dist/${ZELH8W_PACKAGE_NAME}.zip")
