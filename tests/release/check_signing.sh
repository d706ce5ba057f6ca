#!/usr/bin/env bash
# Signing of the package: with a certificate made here and now (self-signed, for code
# signing, thrown away at the end), every DLL and program in the package carries an
# Authenticode signature that osslsigncode verifies against it; without one, none is
# signed; with half of one (a certificate but no key), packaging stops.
#   check_signing.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source "$build/release/package-settings.sh"
work="$build/release/signing-test"
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work/keys"' EXIT

package() { # OUT_DIR: makes the package there and unpacks it
  cmake -DSETTINGS="$build/release/package-settings.cmake" -DOUT_DIR="$1" \
    -DSTAGE_DIR="$1/stage" -P "$source_dir/cmake/make_package.cmake" >"$1.log" 2>&1 || return 1
  (cd "$1" && cmake -E tar xf "$name.zip")
}
programs="h8cmd.exe h8trace.exe $dll_flavours $x64_files"

mkdir -p "$work/keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=ZELH8w test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/keys/key.pem" \
  -out "$work/keys/cert.pem" 2>/dev/null || { echo "FAIL: openssl made no certificate"; exit 1; }

if ZELH8W_SIGN_CERT="$work/keys/cert.pem" ZELH8W_SIGN_KEY="$work/keys/key.pem" \
   package "$work/signed"; then
  for p in $programs; do
    out=$("$osslsigncode" verify -CAfile "$work/keys/cert.pem" -in "$work/signed/$name/$p" 2>&1)
    if grep -q 'Signature verification: ok' <<<"$out"; then
      echo "ok: $p signed and verified"
    else
      fail "$p: $out"
    fi
  done
  (cd "$work/signed/$name" && sha256sum --quiet -c SHA256SUMS) ||
    fail "SHA256SUMS do not match the signed files"
else
  fail "packaging with a certificate failed:"; cat "$work/signed.log"
fi

if package "$work/unsigned"; then
  for p in $programs; do
    "$osslsigncode" verify -in "$work/unsigned/$name/$p" >/dev/null 2>&1 &&
      fail "$p is signed without a certificate"
  done
else
  fail "packaging without a certificate failed:"; cat "$work/unsigned.log"
fi

ZELH8W_SIGN_CERT="$work/keys/cert.pem" package "$work/half" &&
  fail "packaging went on with a certificate and no key"
grep -q 'needs both' "$work/half.log" || fail "no message for a certificate without a key"
exit $status
