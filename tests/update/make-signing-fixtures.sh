#!/bin/sh
# Makes the keys and signatures of the signature suite with the openssl tool
# of the build machine, so that the suite checks the client against it on
# every platform (under Wine too):
#   make-signing-fixtures.sh OUTDIR SIGN-UPDATE-MANIFEST
# publisher.pub.pem is the key the suite's client carries; other.pem signs
# with another key, p384.pub.pem is a key of another curve, off-curve.pub.pem
# the publisher's key with a point that is not on the curve. For each case
# NAME, NAME.txt is the signed text and NAME.der the publisher's signature of
# it as openssl makes it (DER); good.other.der is other.pem's signature of
# good.txt. project.json is a manifest of the good case signed by the
# project's own signing tool.
set -eu
out=$1
sign_tool=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out publisher.pem 2>/dev/null
openssl pkey -in publisher.pem -pubout -out publisher.pub.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.pem 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 2>/dev/null | openssl pkey -pubout -out p384.pub.pem
openssl pkey -pubin -in publisher.pub.pem -outform DER -out publisher.pub.der
last=$(tail -c 1 publisher.pub.der | od -An -tu1 | tr -d ' ')
{
  echo "-----BEGIN PUBLIC KEY-----"
  { head -c 90 publisher.pub.der; printf "\\$(printf %03o $(((last + 1) % 256)))"; } | openssl base64
  echo "-----END PUBLIC KEY-----"
} > off-curve.pub.pem

sha=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
case_text() {  # NAME VERSION MIN_VERSION SHA256
  printf 'nimbral-update-v1\n%s\n%s\n%s\n' "$2" "$3" "$4" > "$1.txt"
  openssl dgst -sha256 -sign publisher.pem -out "$1.der" "$1.txt"
}
case_text good 1.2.0 1.1.0 "$sha"
case_text no-hash 1.2.0 1.1.0 ""
case_text short-hash 1.2.0 1.1.0 "$(printf %s "$sha" | cut -c1-63)"
case_text older 1.0.0 2.0.0 "$sha"
case_text same 1.5.0 2.0.0 "$sha"
openssl dgst -sha256 -sign other.pem -out good.other.der good.txt

printf '{"version":"1.2.0","min_version":"1.1.0","url":"https://cdn.example/p.zip","sha256":"%s"}\n' \
  "$(printf %s "$sha" | tr a-f A-F)" > project.json
"$sign_tool" --key publisher.pem project.json
