#!/usr/bin/env bash
# qelsign signs a plug-in folder in place: the manifest written again with the library's digest, the
# libraries it asks for and the certificate, and Manifest.xml.sig, a signature of the whole manifest
# that the certificate's key verifies. Signing again signs anew. A bad request ends with status 2; a
# folder, manifest, library, key or certificate it cannot use with status 1 and a line saying which.
set -euo pipefail
qelsign=$1 library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"

cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Signer" -keyout signer.key -out signer.pem 2> /dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Other" -keyout other.key -out other.pem 2> /dev/null
manifest='<manifest><plugin name="Test" version="2.1"><files><platform type="Linux"><arch type="x86_64">libTest.so</arch></platform></files></plugin></manifest>'
mkdir -p Test/Contents/Linux Test/Contents/Data
cp "$library" Test/Contents/Linux/libTest.so
echo "level one" > Test/Contents/Data/level.txt
echo "$manifest" > Test/Manifest.xml

"$qelsign" Test --key signer.key --certificate signer.pem
# The text up to its end marker; the block of signed files follows it.
manifest_text() { awk '{ print } /<\/manifest>/ { exit }' "$1"; }
text=$(manifest_text Test/Manifest.xml)
digest=$(sha256sum Test/Contents/Linux/libTest.so | cut -d' ' -f1)
for part in '<plugin name="Test" version="2.1">' "<arch type=\"x86_64\" digest=\"$digest\">libTest.so</arch>" \
    '<dependency>libc.so.6</dependency>' '<certificate>' '</certificate></plugin></manifest>'; do
    grep -qF "$part" <<< "$text" || { echo "the signed manifest lacks $part"; exit 1; }
done
openssl x509 -pubkey -noout -in signer.pem > signer.pub
openssl dgst -sha256 -verify signer.pub -signature Test/Manifest.xml.sig Test/Manifest.xml > /dev/null
# Signed again, from the signed manifest, the text is the same.
"$qelsign" Test/ --key signer.key --certificate signer.pem
[ "$(manifest_text Test/Manifest.xml)" = "$text" ]
openssl dgst -sha256 -verify signer.pub -signature Test/Manifest.xml.sig Test/Manifest.xml > /dev/null

expect_status 2 "$qelsign"
expect_status 2 "$qelsign" Test
expect_status 2 "$qelsign" Test --key signer.key
expect_status 2 "$qelsign" Test --key signer.key --certificate signer.pem --other x
expect_status 1 "$qelsign" Missing --key signer.key --certificate signer.pem
grep -qF "not a plug-in folder" "$work/stderr"
expect_status 1 "$qelsign" Test --key other.key --certificate signer.pem
grep -qF "the key is not the certificate's" "$work/stderr"
expect_status 1 "$qelsign" Test --key missing.key --certificate signer.pem
grep -qF "cannot read a PEM private key" "$work/stderr"
expect_status 1 "$qelsign" Test --key signer.key --certificate signer.key
grep -qF "cannot read a PEM certificate" "$work/stderr"
# Faults of the folder, each in a copy: the manifest, the library and a link among the files.
fault() { # what the line says, then the commands that break Broken/
    local line=$1
    rm -rf Broken && cp -r Test Broken
    (cd Broken && eval "$2")
    expect_status 1 "$qelsign" Broken --key signer.key --certificate signer.pem
    grep -qF "$line" "$work/stderr" || { echo "no '$line' in:"; cat "$work/stderr"; exit 1; }
}
fault "cannot read the plug-in's manifest" 'rm Manifest.xml'
fault "the manifest has no" 'echo "<manifest/>" > Manifest.xml'
fault "the manifest names no library" 'sed -i "s/Linux/Mac/" Manifest.xml'
fault "cannot read the plug-in's library" 'rm Contents/Linux/libTest.so'
fault "not a 64-bit shared library" 'echo text > Contents/Linux/libTest.so'
fault "a plug-in's files are not links" 'ln -s ../../../signer.key Contents/Data/key'
echo 'int f() { return 1; }' > f.c
cc -shared -fPIC -Wl,-rpath,/opt/elsewhere -o searching.so f.c
fault "carries a library search path of its own" 'cp ../searching.so Contents/Linux/libTest.so'
# Named by its own folder, from inside it.
(cd Test && "$qelsign" . --key ../signer.key --certificate ../signer.pem)
grep -qaF '<plugin name="Test" version="2.1">' Test/Manifest.xml
echo "qelsign: all commands behaved"
