# The NuGet package and the managed API under Wine, by Microsoft's .NET for Windows: C#
# projects built with the package from a local folder feed by the SDK (in its own prefix),
# then run in the 32-bit prefix by the x86 runtime and in the 64-bit prefix by the x64
# runtime, through the twin; and the benchmark's C# program.
if(NOT ZELH8W_DOTNET_ASSEMBLY OR NOT WINE64_RUN)
  return()
endif()
# The benchmark's C# program (./x bench), beside the DLLs in bin with the managed API and
# a runtime configuration for each of .NET's runtimes here.
set(bin "${CMAKE_BINARY_DIR}/bin")
set(out "${CMAKE_BINARY_DIR}/dotnet")
foreach(runtime "x86;2.1.8" "x64;2.2.2")
  list(GET runtime 0 arch)
  list(GET runtime 1 version)
  file(WRITE "${out}/runtime-${arch}.json" "{\"runtimeOptions\": {\"framework\": "
       "{\"name\": \"Microsoft.NETCore.App\", \"version\": \"${version}\"}}}\n")
endforeach()
add_custom_command(OUTPUT "${bin}/ApiBench.exe" "${bin}/ZELH8w.Net.dll"
  COMMAND "${CMAKE_COMMAND}" -E copy "${ZELH8W_DOTNET_ASSEMBLY}" "${bin}/"
  COMMAND ${ZELH8W_DOTNET_SDK} csc-core -target:exe -deterministic -optimize+ -warnaserror+
          "-r:${bin}/ZELH8w.Net.dll" "-out:${bin}/ApiBench.exe"
          "${CMAKE_SOURCE_DIR}/clients/dotnet/bench/ApiBench.cs"
  DEPENDS "${ZELH8W_DOTNET_ASSEMBLY}" clients/dotnet/bench/ApiBench.cs
  COMMENT "ApiBench.exe, the managed API's benchmark")
add_custom_target(zelh8w_dotnet_bench ALL DEPENDS "${bin}/ApiBench.exe")
# After the assembly's own target: with both naming its file, make would build it twice.
add_dependencies(zelh8w_dotnet_bench zelh8w_dotnet)

set(work "${CMAKE_BINARY_DIR}/dotnet-test")
set(check "${CMAKE_SOURCE_DIR}/clients/dotnet/tests/check_package.sh")
add_test(NAME dotnet_package_build
  COMMAND "${check}" build "${work}" "${CMAKE_SOURCE_DIR}"
          "${CMAKE_BINARY_DIR}/release-zip/ZELH8w.${PROJECT_VERSION}.nupkg"
          "$<TARGET_FILE:i2cW_sim>" ${ZELH8W_DOTNET_SDK})
set_tests_properties(dotnet_package_build PROPERTIES FIXTURES_REQUIRED release-zip
  FIXTURES_SETUP dotnet-builds RESOURCE_LOCK dotnet-test TIMEOUT 600 LABELS "package;dotnet")
foreach(run "dotnet_package_runs;${CMAKE_BINARY_DIR}/wine-run.sh;wine;32"
            "wine64_dotnet_package_runs;${WINE64_RUN};wine64;64")
  list(GET run 0 name)
  list(GET run 1 wine_run)
  list(GET run 2 label)
  list(GET run 3 bits)
  add_test(NAME ${name}
    COMMAND "${check}" run "${work}" "${wine_run}" "${ZELH8W_DOTNET_DIR}" ${bits})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${label};dotnet-builds"
    RESOURCE_LOCK ${label} TIMEOUT 600 LABELS "${label};dotnet")
endforeach()
