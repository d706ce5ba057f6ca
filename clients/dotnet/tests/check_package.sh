#!/usr/bin/env bash
# The NuGet package in C# projects that the .NET SDK builds from a local folder feed (the
# package and the SDK's own packages; no other source), then run against the simulated
# controller:
#   check_package.sh build WORK SOURCE_DIR NUPKG I2CW_DLL SDK...
#       builds, each with the package and ZELH8wI2cW naming the stand-in i2cW.dll:
#       docs/examples/dotnet (build and publish; and with -r win-x64 and -r win-x86), the
#       API's cases (ApiTests), and docs/examples/client.cs, whose own DllImport lines find
#       the DLL through the package; checks that every output has the release's layout,
#       each DLL of its bitness
#   check_package.sh run WORK WINE_RUN DOTNET_DIR 32|64
#       runs them by the .NET runtime of that bitness (the twin's code with x64\ZELH8w32
#       lacking i2cW.dll: 64 only)
# SDK is the command that runs the SDK (clients/dotnet/sdk.sh WINE_RUN DOTNET_DIR).
set -uo pipefail
mode=$1 work=$2
shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }
windows() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# The PE machine of FILE: 014c (i386) or 8664 (x86-64).
machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
}

# The release's layout in OUT: the 32-bit DLL and i2cW.dll, the twin and its folder.
layout() {
  local out=$1 f
  for f in ZELH8w.dll i2cW.dll x64/ZELH8w.dll x64/ZELH8w32/ZELH8w32host.exe \
           x64/ZELH8w32/ZELH8w.dll x64/ZELH8w32/i2cW.dll; do
    [ -f "$out/$f" ] || { fail "$out has no $f"; return; }
  done
  [ "$(machine "$out/ZELH8w.dll")" = 014c ] || fail "$out/ZELH8w.dll is not the 32-bit DLL"
  [ "$(machine "$out/x64/ZELH8w.dll")" = 8664 ] || fail "$out/x64/ZELH8w.dll is not the twin"
  [ "$(machine "$out/x64/ZELH8w32/ZELH8w.dll")" = 014c ] ||
    fail "$out/x64/ZELH8w32/ZELH8w.dll is not the 32-bit DLL"
  echo "layout ok: ${out#$work/}"
}

if [ "$mode" = build ]; then
  source_dir=$1 nupkg=$2 i2cw=$3
  shift 3
  sdk=("$@")
  # The SDK's prefix held for all the builds: its server then starts once, not once each.
  "${sdk[1]}" --hold $$
  trap '"${sdk[1]}" --release $$' EXIT
  rm -rf "$work" && mkdir -p "$work/feed"
  cp "$nupkg" "$work/feed/"
  version=$(basename "$nupkg" .nupkg) version=${version#ZELH8w.}
  # A build for a runtime identifier restores the runtime's packages, which the SDK does
  # not carry: empty stand-ins for a framework-dependent build without an app host (the
  # runtime under Wine is the one that runs it), never shipped.
  mkdir -p "$work/standins"
  python3 - "$work/standins" <<'STANDINS'
import sys, zipfile
for rid in ("win-x64", "win-x86"):
    for name in ("App", "DotNetHostPolicy", "DotNetAppHost", "DotNetHostResolver"):
        package = f"runtime.{rid}.Microsoft.NETCore.{name}"
        with zipfile.ZipFile(f"{sys.argv[1]}/{package.lower()}.2.2.0.nupkg", "w") as z:
            z.writestr(f"{package}.nuspec",
                       '<?xml version="1.0"?><package><metadata>'
                       f"<id>{package}</id><version>2.2.0</version><authors>test</authors>"
                       "<description>a stand-in for the tests</description></metadata></package>")
STANDINS
  dotnet_feed=${sdk[2]}/feed
  cat >"$work/nuget.config" <<CONFIG
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="zelh8w" value="$(windows "$work/feed")" />
    <add key="sdk" value="$(windows "$dotnet_feed")" />
    <add key="standins" value="$(windows "$work/standins")" />
  </packageSources>
</configuration>
CONFIG
  # A package cache of its own: a package of the same version from an earlier build stays
  # in a shared one.
  export NUGET_PACKAGES="$(windows "$work/packages")"
  props=(-p:ZELH8wI2cW="$(windows "$i2cw")" -p:ZELH8wVersion="$version")
  build() { # PROJECT VERB [ARGS...]: the SDK's output in WORK/PROJECT.log
    local project=$1 verb=$2 log
    shift 2
    log="$work/$(basename "$project" .csproj)-$verb.log"
    "${sdk[@]}" dotnet "$verb" "$project" "${props[@]}" "$@" >"$log" 2>&1 ||
      { fail "dotnet $verb $project:"; tail -n 30 "$log"; }
  }
  cp -r "$source_dir/docs/examples/dotnet" "$work/example"
  build "$work/example/H8Example.csproj" build -p:TargetFramework=netcoreapp2.2
  build "$work/example/H8Example.csproj" publish -p:TargetFramework=netcoreapp2.2
  for rid in win-x64 win-x86; do
    build "$work/example/H8Example.csproj" build -p:TargetFramework=netcoreapp2.2 -r $rid \
      -p:SelfContained=false -p:UseAppHost=false
  done
  build "$work/example/H8Example.csproj" publish -p:TargetFramework=netcoreapp2.2 -r win-x64 \
    -p:SelfContained=false -p:UseAppHost=false
  cp -r "$source_dir/clients/dotnet/tests/ApiTests" "$work/api"
  build "$work/api/ApiTests.csproj" build
  mkdir -p "$work/raw"
  cat >"$work/raw/RawClient.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>netcoreapp2.2</TargetFramework>
    <EnableDefaultCompileItems>false</EnableDefaultCompileItems>
  </PropertyGroup>
  <ItemGroup>
    <Compile Include="$(windows "$source_dir/docs/examples/client.cs")" />
    <PackageReference Include="ZELH8w" Version="\$(ZELH8wVersion)" />
  </ItemGroup>
</Project>
PROJECT
  build "$work/raw/RawClient.csproj" build
  example=example/bin/Debug/netcoreapp2.2
  for out in $example $example/publish $example/win-x64 $example/win-x86 \
             $example/win-x64/publish api/bin/Debug/netcoreapp2.2 raw/bin/Debug/netcoreapp2.2; do
    layout "$work/$out"
  done
  # A build finds the managed assembly in the package cache; a publish copies it.
  [ -f "$work/example/bin/Debug/netcoreapp2.2/publish/ZELH8w.Net.dll" ] ||
    fail "the publish lacks ZELH8w.Net.dll"
  exit $status
fi

# run
wine_run=$1 dotnet_dir=$2 bits=$3
# Each runtime identifier's build by the runtime of its bitness.
case $bits in
  32) dotnet=("$dotnet_dir/x86/dotnet.exe" exec --fx-version 2.1.8) rid=win-x86 ;;
  64) dotnet=("$dotnet_dir/x64/dotnet.exe" exec) rid=win-x64 ;;
  *) echo "check_package.sh run: 32 or 64" >&2; exit 2 ;;
esac
export ZELH8SIM_SCRIPT="reply.10=aabbcc;reply.11=01020304;raw.12=031020d1"
# From a folder of their own: the twin's helper would find an i2cW.dll in the working folder.
here=$work/run-$bits
rm -rf "$here" && mkdir -p "$here"
run() { # PROGRAM.dll [ARGS...]: its output, or a failure when it exits non-zero
  local out code
  out=$(cd "$here" && timeout 180 "$wine_run" "${dotnet[@]}" "$@" 2>&1 | tr -d '\r')
  code=${PIPESTATUS[0]}
  printf '%s\n' "$out"
  return "$code"
}
reply=$'sent 0x20 with 2 bytes\nreply to 0x10: aa bb cc (3 bytes)'
example=example/bin/Debug/netcoreapp2.2
programs="$example/H8Example.dll $example/publish/H8Example.dll $example/$rid/H8Example.dll
          raw/bin/Debug/netcoreapp2.2/RawClient.dll"
[ $bits = 64 ] && programs="$programs $example/win-x64/publish/H8Example.dll"
for program in $programs; do
  out=$(run "$work/$program")
  [ "$out" = "$reply" ] && echo "ran ($bits-bit): $program" ||
    fail "$program ($bits-bit) said: $out"
done
api=$work/api/bin/Debug/netcoreapp2.2
# The cases that need ZELH8w.dll unloaded first, then the others, each in a process.
for groups in "cancel arguments" "calls failure parallel"; do
  # shellcheck disable=SC2086
  run "$api/ApiTests.dll" $groups || fail "ApiTests $groups ($bits-bit)"
done
if [ "$bits" = 64 ]; then
  rm -rf "$work/api-no-i2cw" && cp -r "$api" "$work/api-no-i2cw"
  rm "$work/api-no-i2cw/x64/ZELH8w32/i2cW.dll"
  run "$work/api-no-i2cw/ApiTests.dll" twin-error || fail "ApiTests twin-error"
fi
exit $status
