#!/usr/bin/env bash
# Microsoft's .NET SDK for Windows (unpacked by ./x setup into DOTNET_DIR/x64), run under
# the 64-bit Wine prefix of WINE_RUN, offline:
#   sdk.sh WINE_RUN DOTNET_DIR feed            make DOTNET_DIR/feed (the packages that a
#                                              netcoreapp2.2 restore takes) and the
#                                              reference assemblies DOTNET_DIR/ref (.NET
#                                              Standard 2.0's, netcoreapp2.2's), once
#   sdk.sh WINE_RUN DOTNET_DIR csc ARGS...     the SDK's C# compiler (Roslyn)
#   sdk.sh WINE_RUN DOTNET_DIR csc-core ARGS...
#                                              the same against netcoreapp2.2's reference
#                                              assemblies (from feed)
#   sdk.sh WINE_RUN DOTNET_DIR dotnet ARGS...  the SDK's dotnet; build, publish and restore
#                                              without the compiler server or reused nodes,
#                                              which would outlive the call and hold its
#                                              output
# Paths in ARGS may be Linux paths, alone or after an option's colon (-out:/x/y.dll).
set -euo pipefail
run=$1 dotnet_dir=$(realpath "$2") what=$3
shift 3
sdk=$dotnet_dir/x64
[ -f "$sdk/dotnet.exe" ] || { echo "sdk.sh: no .NET SDK in $sdk (./x setup fetches it)" >&2; exit 2; }
export DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
export MSBUILDDISABLENODEREUSE=1 UseSharedCompilation=false

windows() { # a Linux path as Wine's drive Z: sees it
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

args=()
for a in "$@"; do
  if [[ $a =~ ^(-[A-Za-z]+:)?(/.*)$ ]]; then
    a="${BASH_REMATCH[1]}$(windows "${BASH_REMATCH[2]}")"
  fi
  args+=("$a")
done

"$run" --hold $$
trap '"$run" --release $$' EXIT

case $what in
  feed)
    exec 8>"$dotnet_dir/feed.lock"
    flock 8
    [ -f "$dotnet_dir/feed/.done" ] && exit 0
    # The SDK's package archive, expanded once (1.1 GB), gives up the few that a restore
    # takes; the rest goes again.
    fallback=$sdk/sdk/NuGetFallbackFolder
    rm -rf "$fallback" "$dotnet_dir/feed" "$dotnet_dir/ref"
    # Not the lock's descriptor to Wine: a server started here would hold the lock for
    # as long as it runs.
    "$run" "$sdk/dotnet.exe" internal-reportinstallsuccess setup </dev/null \
      >"$dotnet_dir/feed.log" 2>&1 8>&-
    mkdir -p "$dotnet_dir/feed" "$dotnet_dir/ref"
    for p in microsoft.netcore.app/2.2.0 microsoft.netcore.dotnetapphost/2.2.0 \
             microsoft.netcore.dotnethostpolicy/2.2.0 microsoft.netcore.dotnethostresolver/2.2.0 \
             microsoft.netcore.platforms/2.2.0 microsoft.netcore.targets/2.0.0 \
             netstandard.library/2.0.3; do
      cp "$fallback/$p/"*.nupkg "$dotnet_dir/feed/"
    done
    cp "$fallback/netstandard.library/2.0.3/build/netstandard2.0/ref/netstandard.dll" "$dotnet_dir/ref/"
    cp -r "$fallback/microsoft.netcore.app/2.2.0/ref/netcoreapp2.2" "$dotnet_dir/ref/"
    # The SDK looks for its expanded archive by this mark; with it, it does not expand again.
    rm -rf "$fallback"
    mkdir -p "$fallback"
    touch "$fallback/2.2.104.dotnetSentinel" "$dotnet_dir/feed/.done"
    ;;
  csc|csc-core)
    if [ "$what" = csc-core ]; then
      for ref in "$dotnet_dir"/ref/netcoreapp2.2/*.dll; do
        args+=("-r:$(windows "$ref")")
      done
      args+=(-nostdlib)
    fi
    "$run" "$sdk/dotnet.exe" exec "$sdk/sdk/2.2.104/Roslyn/bincore/csc.dll" -noconfig -nologo "${args[@]}" </dev/null
    ;;
  dotnet)
    case ${args[0]:-} in
      build|publish|restore|msbuild) args+=(-nodeReuse:false -p:UseSharedCompilation=false) ;;
    esac
    "$run" "$sdk/dotnet.exe" "${args[@]}" </dev/null
    ;;
  *) echo "sdk.sh: feed, csc or dotnet" >&2; exit 2 ;;
esac
