#!/usr/bin/env bash
# Makes the release package from this build, unpacks it, checks what it holds, and runs
# from the unpacked folder under Wine, with the machine's i2cW.dll (here the simulator's)
# installed beside the programs: the tools, a client built with the MSVC ABI against
# lib/ZELH8w.lib, and every example by the build and run lines of its head
# (tests/release/run_examples.py). With x64 (a 64-bit prefix), the MSVC-ABI client and the
# examples' x64 lines too, against the twin and x64/lib, with the twin and ZELH8w32.
#   check_package.sh BUILD_DIR NAME WINE_RUN I2CW_DLL [x64]
set -uo pipefail
build=$(cd "$1" && pwd) name=$2 wine_run=$(realpath "$3") i2cw=$(realpath "$4") x64=${5:-}
source "$build/release/package-settings.sh"
work="$build/package-test"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work" && mkdir -p "$work/unpacked"
cmake -DSETTINGS="$build/release/package-settings.cmake" -DOUT_DIR="$work" \
  -DSTAGE_DIR="$work/stage" -P "$source_dir/cmake/make_package.cmake" >/dev/null || exit 1
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS beside the zip"
[ -z "$nupkg" ] || cmp -s "$work/$nupkg" "$work/stage/$name/dotnet/$nupkg" ||
  fail "the NuGet package beside the zip is not the one in it"
# The NuGet package: exactly its files, the version in its manifest, no i2cW.dll.
[ -z "$nupkg" ] || "$python" - "$work/$nupkg" "$version" <<'NUPKG' || fail "the NuGet package's files"
import re, sys, zipfile
names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())
want = sorted(["ZELH8w.nuspec", "[Content_Types].xml", "lib/netstandard2.0/ZELH8w.Net.dll",
               "lib/netstandard2.0/ZELH8w.Net.xml", "build/ZELH8w.targets", "native/ZELH8w.dll",
               "native/x64/ZELH8w.dll", "native/x64/ZELH8w32/ZELH8w32host.exe",
               "native/x64/ZELH8w32/ZELH8w.dll", "LICENSE.txt", "README.txt"])
nuspec = zipfile.ZipFile(sys.argv[1]).read("ZELH8w.nuspec").decode()
version = re.search(r"<version>(.*?)</version>", nuspec).group(1)
if names != want or version != sys.argv[2]:
    sys.exit(f"{sys.argv[1]}: {names}, version {version}")
NUPKG
(cd "$work/unpacked" && cmake -E tar xf "../$name.zip")
top="$work/unpacked/$name"

# What it holds.
programs="h8cmd.exe h8trace.exe $dll_flavours $x64_files"
for f in $programs README.txt LICENSE.txt CHANGELOG.md SHA256SUMS include/ZELH8w.h \
         lib/ZELH8w.def lib/libZELH8w.dll.a lib/ZELH8w.lib lib/cmake/ZELH8w/ZELH8wConfig.cmake \
         lib/cmake/ZELH8w/ZELH8wConfigVersion.cmake docs/protocol.md docs/clients.md \
         docs/windows-checklist.md docs/examples/client_runtime.c docs/examples/client_linked.c \
         docs/examples/client.cs docs/examples/client.py docs/examples/cmake/CMakeLists.txt \
         "python/zelh8w_bridge-$version-py3-none-any.whl" \
         ${x64_files:+x64/lib/libZELH8w.dll.a x64/lib/ZELH8w.lib} ${nupkg:+dotnet/$nupkg}; do
  [ -f "$top/$f" ] || fail "the package lacks $f"
done
(cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS inside the package"
for text in README.txt LICENSE.txt; do
  [ -f "$top/$text" ] && grep -q $'[^\r]$\|^$' "$top/$text" && fail "$text has a line without CRLF"
done
(cd "$top" && "$python" "$source_dir/tests/release/pe_version.py" "$version" $programs) \
  >/dev/null || fail "version resources: run tests/release/pe_version.py on $top"
# ASLR, DEP, high-entropy ASLR for 64-bit files; for the programs their manifest and the
# terminal-server mark.
(cd "$top" && "$python" "$source_dir/tests/release/pe_flags.py" $programs) ||
  fail "security and compatibility marks of the shipped files"
# Shipped stripped, each with the link to its .debug file in the symbols zip.
for p in $programs; do
  case " $x64_files " in *" $p "*) dump=$objdump_x64 ;; *) dump=$objdump ;; esac
  sections=$("$dump" -h "$top/$p")
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$p has no debug link"
  grep -q '\.debug_info' <<<"$sections" && fail "$p still carries its debug information"
  unzip -l "$work/$name-symbols.zip" "$name/$p.debug" >/dev/null ||
    fail "the symbols zip lacks $p.debug"
done
# Both zips unpacked in one place make one folder, with each X.debug beside its X.
mkdir -p "$work/merged"
(cd "$work/merged" && cmake -E tar xf "../$name.zip" && cmake -E tar xf "../$name-symbols.zip")
[ "$(ls "$work/merged")" = "$name" ] ||
  fail "the release and symbols zips unpack into different folders: $(ls "$work/merged")"
for p in $programs; do
  [ -f "$work/merged/$name/$p" ] && [ -f "$work/merged/$name/$p.debug" ] ||
    fail "the two zips unpacked in one place leave $p.debug apart from $p"
done

# From the unpacked folder, under Wine.
expect() { # what command...: runs the command in $top, its output must be `what`
  local what=$1 out
  shift
  out=$(cd "$top" && "$@" 2>&1 | tr -d '\r')
  [ "$out" = "$what" ] || fail "$* said: $out; expected: $what"
}
cp "$i2cw" "$top/"
expect "ZELH8w.dll: loaded" "$wine_run" ./h8cmd.exe status
for dll in $dll_flavours; do
  loaded="ZELH8w.dll: loaded"
  [ "$dll" = simulator/ZELH8w.dll ] &&
    loaded+=$'\nwarning: the simulator flavour: no hardware is used'
  expect "$loaded" "$wine_run" ./h8cmd.exe --dll "${dll//\//\\}" status
done
expect "h8cmd $version" "$wine_run" ./h8cmd.exe --version
expect "h8trace $version" "$wine_run" ./h8trace.exe --version

reply=$'sent 0x20 with 2 bytes\nreply to 0x10: aa bb cc (3 bytes)'
export ZELH8SIM_SCRIPT=reply.10=aabbcc
if "$source_dir/tests/release/msvc/build.sh" "$top" "$top/msvc_client.exe" "$msvc_clang" \
     "$lld_link" "$llvm_dlltool" >"$work/msvc.log" 2>&1; then
  expect "$reply" "$wine_run" ./msvc_client.exe
else
  fail "the MSVC-ABI client did not build:"; cat "$work/msvc.log" >&2
fi

# Every example by the lines of its own head, in the unpacked folder (and for x64 too); the
# C# ones by Microsoft's .NET for Windows, compiled by its Roslyn too.
ZELH8W_DOTNET_DIR=$dotnet_dir ZELH8W_DOTNET_SDK=$dotnet_sdk "$python" "$source_dir/tests/release/run_examples.py" "$top" "$wine_run" "$i2cw" \
  "$toolchain_file" "$source_dir/cmake/mingw-x86_64.cmake" "$work/examples" $x64 ||
  fail "the examples, as their heads say: run tests/release/run_examples.py"

if [ "$x64" = x64 ]; then
  # The program's folder as a 64-bit program has it: the twin, and ZELH8w32 with i2cW.dll.
  run64="$work/x64-program"
  mkdir -p "$run64" && cp -r "$top/x64/ZELH8w.dll" "$top/x64/ZELH8w32" "$run64/"
  cp "$i2cw" "$run64/ZELH8w32/"
  if "$source_dir/tests/release/msvc/build.sh" "$top" "$run64/msvc_client.exe" "$msvc_clang" \
       "$lld_link" "$llvm_dlltool" x64 >"$work/msvc64.log" 2>&1; then
    out=$(cd "$run64" && "$wine_run" ./msvc_client.exe 2>&1 | tr -d '\r')
    [ "$out" = "$reply" ] || fail "the x64 MSVC-ABI client said: $out"
  else
    fail "the x64 MSVC-ABI client did not build:"; cat "$work/msvc64.log" >&2
  fi
fi
[ $status -eq 0 ] &&
  echo "package $name: contents, sums, versions, tools, the MSVC-ABI client and the examples${x64:+ (x86 and x64)} ok"
exit $status
