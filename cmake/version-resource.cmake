# Shared by the Windows build and the inner x86-64 tree of the twin (x64/).
# zelh8w_version_resource(TARGET FILE_NAME DESCRIPTION): a VERSIONINFO resource with the
# project's version, linked into TARGET, and for a program its manifest
# (cmake/program.manifest). A custom command rather than the RC language, so that the
# targets' compile options never reach windres.
function(zelh8w_version_resource target file_name description)
  get_target_property(type ${target} TYPE)
  set(manifest "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest")
  if(type STREQUAL "SHARED_LIBRARY")
    set(ZELH8W_RC_FILETYPE 2)
    set(ZELH8W_RC_MANIFEST "")
  else()
    set(ZELH8W_RC_FILETYPE 1)
    # Resource 1 of type 24 (RT_MANIFEST): the one the loader reads for a program.
    set(ZELH8W_RC_MANIFEST "1 24 \"${manifest}\"")
  endif()
  set(ZELH8W_RC_DESCRIPTION "${description}")
  set(ZELH8W_RC_FILENAME "${file_name}")
  get_filename_component(ZELH8W_RC_INTERNAL "${file_name}" NAME_WE)
  set(rc "${CMAKE_BINARY_DIR}/release/${target}.rc")
  set(object "${CMAKE_BINARY_DIR}/release/${target}.res.o")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in" "${rc}" @ONLY)
  add_custom_command(OUTPUT "${object}"
    COMMAND "${CMAKE_RC_COMPILER}" -O coff -i "${rc}" -o "${object}"
    DEPENDS "${rc}" "${manifest}" COMMENT "Version resource of ${file_name}")
  set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${object}")
endfunction()
