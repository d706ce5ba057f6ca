# cmake -DSETTINGS=BUILD/release/package-settings.cmake -DOUT_DIR=... [-DSTAGE_DIR=...]
#       -P make_package.cmake
# Installs the build into a staging folder, keeps the debug information apart (stripped
# programs with a debug link; the .debug files go into the symbols zip), signs the
# programs when a certificate is given, writes SHA256SUMS into the package, zips both
# folders with fixed order, times and attributes, and writes SHA256SUMS of the zips
# beside them.
#
# Signing (Authenticode, osslsigncode), only when both are set in the environment:
#   ZELH8W_SIGN_CERT  certificate file (PEM or DER, chain included)
#   ZELH8W_SIGN_KEY   its private key (PEM or DER)
#   ZELH8W_SIGN_PASSWORD  the key's password, when it has one
foreach(var SETTINGS OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_package.cmake needs -D${var}=...")
  endif()
endforeach()
include("${SETTINGS}")
if(NOT DEFINED STAGE_DIR)
  set(STAGE_DIR "${BUILD_DIR}/package-stage")
endif()
get_filename_component(OUT_DIR "${OUT_DIR}" ABSOLUTE)
get_filename_component(STAGE_DIR "${STAGE_DIR}" ABSOLUTE)
set(symbols_name "${NAME}-symbols")
set(top "${STAGE_DIR}/${NAME}")
# The symbols zip has the release's one top folder, so that the two unpacked in one place
# merge: each X.debug lands beside its X, where a debugger looks for it.
set(symbols_stage "${STAGE_DIR}/symbols")
set(symbols "${symbols_stage}/${NAME}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed: ${line}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${STAGE_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${top}")

# Text files read on Windows by people, in Notepad too: CRLF line ends.
foreach(text README.txt LICENSE.txt)
  file(READ "${top}/${text}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${top}/${text}" "${content}")
endforeach()

# Debug information apart: a debugger finds X.debug through the link in X (its name and
# checksum), beside X. objcopy stamps the PE
# files it writes with the clock, unless SOURCE_DATE_EPOCH says otherwise: 0, as the link
# leaves it. The i686 objcopy reads no PE32+ file: the x86-64 one takes those, told apart
# by the machine in the PE header.
function(objcopy_for program out)
  file(READ "${program}" at OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" at "${at}")
  math(EXPR at "0x${at} + 4")
  file(READ "${program}" machine OFFSET ${at} LIMIT 2 HEX)
  if(machine STREQUAL "6486")
    if(NOT OBJCOPY_X64)
      message(FATAL_ERROR "${program} is x86-64: packaging needs x86_64-w64-mingw32-objcopy")
    endif()
    set(${out} "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${OBJCOPY_X64}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${OBJCOPY}" PARENT_SCOPE)
  endif()
endfunction()
file(GLOB_RECURSE programs RELATIVE "${top}" "${top}/*.dll" "${top}/*.exe")
list(SORT programs)
foreach(program IN LISTS programs)
  objcopy_for("${top}/${program}" objcopy)
  get_filename_component(folder "${symbols}/${program}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(debug "${symbols}/${program}.debug")
  run(${objcopy} --only-keep-debug "${top}/${program}" "${debug}")
  run(${objcopy} --strip-all "--add-gnu-debuglink=${debug}" "${top}/${program}")
endforeach()

set(cert "$ENV{ZELH8W_SIGN_CERT}")
set(key "$ENV{ZELH8W_SIGN_KEY}")
if(cert OR key)
  if(NOT cert OR NOT key)
    message(FATAL_ERROR "signing needs both ZELH8W_SIGN_CERT and ZELH8W_SIGN_KEY")
  endif()
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "signing needs osslsigncode")
  endif()
  set(password)
  if(DEFINED ENV{ZELH8W_SIGN_PASSWORD})
    set(password -pass "$ENV{ZELH8W_SIGN_PASSWORD}")
  endif()
  foreach(program IN LISTS programs)
    set(file "${top}/${program}")
    file(REMOVE "${file}.signed")
    run("${OSSLSIGNCODE}" sign -certs "${cert}" -key "${key}" ${password} -h sha256
        -n "ZELH8w ${NAME}" -in "${file}" -out "${file}.signed")
    file(RENAME "${file}.signed" "${file}")
  endforeach()
  message(STATUS "signed: ${programs}")
endif()

# sha256sum's format, with forward slashes: `sha256sum -c SHA256SUMS` in the folder checks it.
function(write_sums folder output)
  file(GLOB_RECURSE files RELATIVE "${folder}" "${folder}/*")
  list(REMOVE_ITEM files SHA256SUMS)
  list(SORT files)
  set(text "")
  foreach(f IN LISTS files)
    file(SHA256 "${folder}/${f}" sum)
    string(APPEND text "${sum}  ${f}\n")
  endforeach()
  file(WRITE "${output}" "${text}")
endfunction()
# The zips' and the NuGet package's times: SOURCE_DATE_EPOCH when set, else the commit's time, else a fixed one;
# never the clock's.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch)
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                  RESULT_VARIABLE failed OUTPUT_VARIABLE epoch ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT epoch)
    set(epoch 315532800)
  endif()
endif()

# The NuGet package, from the files as shipped, in the zip's dotnet folder and beside it.
set(nupkg "")
if(DOTNET_ASSEMBLY_DIR)
  set(nupkg "ZELH8w.${VERSION}.nupkg")
  file(MAKE_DIRECTORY "${top}/dotnet")
  run("${PYTHON}" "${SOURCE_DIR}/clients/dotnet/write_nupkg.py" "${top}/dotnet/${nupkg}" ${VERSION}
      ${epoch} "${SOURCE_DIR}/clients/dotnet/package" "${DOTNET_ASSEMBLY_DIR}" "${top}")
endif()

write_sums("${top}" "${top}/SHA256SUMS")

file(MAKE_DIRECTORY "${OUT_DIR}")
set(sums "")
foreach(zip ${NAME} ${symbols_name})
  set(stage "${STAGE_DIR}")
  if(zip STREQUAL symbols_name)
    set(stage "${symbols_stage}")
  endif()
  file(REMOVE "${OUT_DIR}/${zip}.zip")
  run("${PYTHON}" "${SOURCE_DIR}/cmake/write_zip.py" "${OUT_DIR}/${zip}.zip" "${stage}" "${NAME}"
      ${epoch})
  file(SHA256 "${OUT_DIR}/${zip}.zip" sum)
  string(APPEND sums "${sum}  ${zip}.zip\n")
endforeach()
if(nupkg)
  file(COPY_FILE "${top}/dotnet/${nupkg}" "${OUT_DIR}/${nupkg}")
  file(SHA256 "${OUT_DIR}/${nupkg}" sum)
  string(APPEND sums "${sum}  ${nupkg}\n")
endif()
file(WRITE "${OUT_DIR}/SHA256SUMS" "${sums}")
if(nupkg)
  set(nupkg ", ${nupkg}")
endif()
message(STATUS "wrote ${OUT_DIR}/${NAME}.zip, ${symbols_name}.zip${nupkg} and SHA256SUMS")
