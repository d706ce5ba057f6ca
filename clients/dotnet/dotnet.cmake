# The managed API ZELH8w.Net (clients/dotnet/src), one .NET Standard 2.0 assembly with its
# XML documentation, compiled by the .NET SDK's own C# compiler (Roslyn, -deterministic:
# the same bytes from any folder) under a 64-bit Wine prefix of its own beside the SDK.
# The SDK is Microsoft's build for Windows that ./x setup unpacks into ZELH8W_DOTNET_DIR;
# without it (or without wine64) the assembly and the NuGet package are left out.
# make_package.cmake puts the assembly, the shipped DLLs and package/ into
# ZELH8w.VERSION.nupkg.
set(ZELH8W_DOTNET_DIR "${CMAKE_SOURCE_DIR}/build/dotnet" CACHE PATH
    "Where ./x setup unpacked Microsoft's .NET for Windows (x86, x64)")
set(ZELH8W_DOTNET_ASSEMBLY "")
find_program(ZELH8W_DOTNET_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT EXISTS "${ZELH8W_DOTNET_DIR}/x64/dotnet.exe" OR NOT ZELH8W_DOTNET_WINE64
   OR NOT TARGET x86_64_twin)
  message(STATUS "No .NET SDK in ${ZELH8W_DOTNET_DIR} (./x setup fetches it), no wine64 or no "
                 "twin: the managed API and its NuGet package are left out")
  return()
endif()

# The compiler's prefix, shared by every build tree that uses this SDK.
set(ZELH8W_WINEPREFIX "${ZELH8W_DOTNET_DIR}/wineprefix")
set(ZELH8W_WINEARCH win64)
configure_file(cmake/wine-run.sh.in "${CMAKE_BINARY_DIR}/dotnet-run.sh" @ONLY)
set(ZELH8W_DOTNET_SDK "${CMAKE_SOURCE_DIR}/clients/dotnet/sdk.sh"
    "${CMAKE_BINARY_DIR}/dotnet-run.sh" "${ZELH8W_DOTNET_DIR}")
set(ZELH8W_DOTNET_FEED "${ZELH8W_DOTNET_DIR}/feed")
set(ZELH8W_NETSTANDARD_REF "${ZELH8W_DOTNET_DIR}/ref/netstandard.dll")
add_custom_command(OUTPUT "${ZELH8W_DOTNET_FEED}/.done" "${ZELH8W_NETSTANDARD_REF}"
  COMMAND ${ZELH8W_DOTNET_SDK} feed
  COMMENT "The .NET SDK's packages for offline restores")

set(out "${CMAKE_BINARY_DIR}/dotnet")
file(MAKE_DIRECTORY "${out}")
set(ZELH8W_DOTNET_ASSEMBLY "${out}/ZELH8w.Net.dll")
configure_file(clients/dotnet/AssemblyInfo.cs.in "${out}/AssemblyInfo.cs" @ONLY)
file(GLOB sources CONFIGURE_DEPENDS clients/dotnet/src/*.cs)
add_custom_command(OUTPUT "${ZELH8W_DOTNET_ASSEMBLY}" "${out}/ZELH8w.Net.xml"
  COMMAND ${ZELH8W_DOTNET_SDK} csc -target:library -deterministic -optimize+ -debug-
          -warnaserror+ -nostdlib "-r:${ZELH8W_NETSTANDARD_REF}" "-doc:${out}/ZELH8w.Net.xml"
          "-out:${ZELH8W_DOTNET_ASSEMBLY}" "${out}/AssemblyInfo.cs" ${sources}
  DEPENDS ${sources} "${out}/AssemblyInfo.cs" "${ZELH8W_NETSTANDARD_REF}"
          clients/dotnet/sdk.sh
  COMMENT "ZELH8w.Net.dll (.NET Standard 2.0)")
add_custom_target(zelh8w_dotnet ALL DEPENDS "${ZELH8W_DOTNET_ASSEMBLY}")

