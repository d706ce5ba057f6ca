# The Python package for 64-bit clients (clients/python), built as a wheel with the
# project's version and shipped in the release's python folder, in place of its sources:
# `py -m pip install --no-index --find-links python zelh8w-bridge` there needs no network.
find_program(ZELH8W_WHEEL_PYTHON NAMES python3 REQUIRED)
set(ZELH8W_WHEEL_DIR "${CMAKE_BINARY_DIR}/python")
set(ZELH8W_WHEEL "${ZELH8W_WHEEL_DIR}/zelh8w_bridge-${PROJECT_VERSION}-py3-none-any.whl")
file(GLOB ZELH8W_WHEEL_SOURCES LIST_DIRECTORIES false CONFIGURE_DEPENDS
     clients/python/zelh8w_bridge/*)
add_custom_command(OUTPUT "${ZELH8W_WHEEL}"
  COMMAND "${ZELH8W_WHEEL_PYTHON}" "${CMAKE_SOURCE_DIR}/cmake/write_wheel.py"
          "${CMAKE_SOURCE_DIR}/clients/python" ${PROJECT_VERSION} "${ZELH8W_WHEEL_DIR}"
  DEPENDS ${ZELH8W_WHEEL_SOURCES} clients/python/pyproject.toml clients/python/README.md
          LICENSE.txt
          cmake/write_wheel.py cmake/write_zip.py
  COMMENT "Python wheel ${ZELH8W_WHEEL}")
add_custom_target(python_wheel ALL DEPENDS "${ZELH8W_WHEEL}")
install(FILES "${ZELH8W_WHEEL}" DESTINATION python)
# The wheel and README.txt's lines for it, against the package's sources and the version,
# and the same for a wheel made with another version: no Wine, no pip.
add_test(NAME release_python_wheel
  COMMAND "${ZELH8W_WHEEL_PYTHON}" "${CMAKE_SOURCE_DIR}/tests/release/check_wheel.py"
          "${CMAKE_SOURCE_DIR}" "${ZELH8W_WHEEL}" ${PROJECT_VERSION})
set_tests_properties(release_python_wheel PROPERTIES LABELS package)
