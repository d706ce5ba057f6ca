# cmake -DBUILD_DIR=... -DOUT_DIR=... -DNAME=... -P make_package.cmake
# Installs the build into a staging folder NAME and zips it as OUT_DIR/NAME.zip.
foreach(var BUILD_DIR OUT_DIR NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_package.cmake needs -D${var}=...")
  endif()
endforeach()
set(stage "${BUILD_DIR}/package-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}/${NAME}"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "install into ${stage} failed")
endif()
file(MAKE_DIRECTORY "${OUT_DIR}")
file(REMOVE "${OUT_DIR}/${NAME}.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT_DIR}/${NAME}.zip" --format=zip "${NAME}"
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zip of ${NAME} failed")
endif()
message(STATUS "wrote ${OUT_DIR}/${NAME}.zip")
