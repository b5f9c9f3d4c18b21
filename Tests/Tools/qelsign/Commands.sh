#!/usr/bin/env bash
# qelsign signs a plug-in folder in place: the manifest written again with the library's digest, the
# libraries it asks for and the certificate, and Manifest.xml.sig, a signature of the whole manifest
# that the certificate's key verifies. Signing again signs anew. A bad request ends with status 2; a
# folder, manifest, library, key or certificate it cannot use with status 1 and a line saying which:
# a key or certificate by its option, its value and the reason, among them what every player refuses
# (a certificate not for code signing, expired or not valid yet, a library that is a link or larger
# than it reads), and what the trust store a player reads on this machine does not vouch for.
set -euo pipefail
qelsign=$1 library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"
# The player's settings folder, with no trust store until the chain checks below write one.
export XDG_CONFIG_HOME=$work/Config

cd "$work"
for name in Signer Other; do
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=$name" -addext extendedKeyUsage=codeSigning \
        -keyout "${name,}.key" -out "${name,}.pem" 2> /dev/null
done
# An authority's own certificate, and a signing certificate it issued that has expired.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Authority" \
    -addext basicConstraints=critical,CA:TRUE -keyout authority.key -out authority.pem 2> /dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Expired" -keyout expired.key -out expired.csr 2> /dev/null
printf 'extendedKeyUsage=codeSigning\n' > signing.ext
openssl x509 -req -in expired.csr -CA authority.pem -CAkey authority.key -days -1 -extfile signing.ext -out expired.pem 2> /dev/null
# One the authority issued that is valid only from next month on.
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Future" -keyout future.key -out future.csr 2> /dev/null
printf '[ca]\ndefault_ca=authority\n[authority]\ndatabase=index.txt\nserial=serial\nnew_certs_dir=.\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n' > ca.cnf
: > index.txt
echo 01 > serial
openssl ca -batch -config ca.cnf -cert authority.pem -keyfile authority.key -notext -extfile signing.ext -in future.csr -out future.pem \
    -startdate "$(date -u -d '+1 month' +%Y%m%d%H%M%SZ)" -enddate "$(date -u -d '+2 months' +%Y%m%d%H%M%SZ)" 2> /dev/null
manifest='<manifest><plugin name="Test" version="2.1"><files><platform type="Linux"><arch type="x86_64">libTest.so</arch></platform></files></plugin></manifest>'
mkdir -p Test/Contents/Linux Test/Contents/Data
cp "$library" Test/Contents/Linux/libTest.so
echo "level one" > Test/Contents/Data/level.txt
echo "$manifest" > Test/Manifest.xml

"$qelsign" Test --key signer.key --certificate signer.pem 2> stderr
grep -qF "qelsign: no plug-in trust store at '$work/Config/quorin/PluginTrustStore.pem' to check the certificate against" stderr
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
# Bad values: the status, the line it prints, then the options after the folder.
while IFS='|' read -r status line options; do
    # shellcheck disable=SC2086
    expect_status "$status" "$qelsign" Test $options
    grep -qF "qelsign: $line" "$work/stderr" || { echo "no 'qelsign: $line' for $options in:"; cat "$work/stderr"; exit 1; }
done <<'EOF'
1|bad option '--key missing.key': cannot read a PEM private key (without a pass phrase) from it|--key missing.key --certificate signer.pem
1|bad option '--key signer.pem': cannot read a PEM private key (without a pass phrase) from it|--key signer.pem --certificate signer.pem
1|bad option '--certificate missing.pem': cannot read a PEM certificate from it|--key signer.key --certificate missing.pem
1|bad option '--certificate signer.key': cannot read a PEM certificate from it|--key signer.key --certificate signer.key
1|bad option '--certificate signer.pem': the key is not the certificate's|--key other.key --certificate signer.pem
1|bad option '--key other.key': the key is not the certificate's|--certificate signer.pem --key other.key
1|bad option '--certificate authority.pem': the certificate is not issued for code signing (extended key usage codeSigning), so every player refuses it|--key authority.key --certificate authority.pem
1|bad option '--certificate expired.pem': the certificate expired on |--key expired.key --certificate expired.pem
1|bad option '--certificate future.pem': the certificate is not valid before |--key future.key --certificate future.pem
2|unknown option '--other'|--other x --key signer.key --certificate signer.pem
2|option '--certificate' has no value|--key signer.key --certificate
EOF
# Faults of the folder, each in a copy: the manifest, the library and a link among the files.
fault() { # what the line says, then the commands that break Broken/
    local line=$1
    rm -rf Broken && cp -r Test Broken
    (cd Broken && eval "$2")
    expect_status 1 "$qelsign" Broken --key signer.key --certificate signer.pem
    grep -qF "$line" "$work/stderr" || { echo "no '$line' in:"; cat "$work/stderr"; exit 1; }
}
fault "cannot read the plug-in's manifest" 'rm Manifest.xml'
fault "one of & \" ' < > (written back as plain text, it would read otherwise): Te&st" 'sed -i "s/name=\"Test\"/name=\"Te\&amp;st\"/" Manifest.xml'
fault "one of & \" ' < > (written back as plain text, it would read otherwise): 2<1" 'sed -i "s/version=\"2.1\"/version=\"2\&lt;1\"/" Manifest.xml'
fault "(written back as plain text, it would read otherwise): lib&Test.so" 'sed -i "s/>libTest.so</>lib\&amp;Test.so</" Manifest.xml'
fault "the manifest has no" 'echo "<manifest/>" > Manifest.xml'
fault "the manifest names no library" 'sed -i "s/Linux/Mac/" Manifest.xml'
fault "cannot read the plug-in's library" 'rm Contents/Linux/libTest.so'
fault "not a 64-bit shared library" 'echo text > Contents/Linux/libTest.so'
fault "a plug-in's files are not links" 'ln -s ../../../signer.key Contents/Data/key'
fault "the plug-in's library is a link (a plug-in's files are not links)" 'ln -sf /etc/passwd Contents/Linux/libTest.so'
fault "the plug-in's library is a link (a plug-in's files are not links)" 'mv Contents/Linux/libTest.so real.so && ln -s ../../real.so Contents/Linux/libTest.so'
fault "cannot read the plug-in's library (not a regular file)" 'rm Contents/Linux/libTest.so && mkdir Contents/Linux/libTest.so'
fault "the manifest's library is not a file name in Contents/Linux/" 'sed -i "s|>libTest.so<|>../../../etc/passwd<|" Manifest.xml'
fault "the plug-in's library is larger than the player reads (256 MiB)" 'truncate -s 268435457 Contents/Linux/libTest.so'
echo 'int f() { return 1; }' > f.c
cc -shared -fPIC -Wl,-rpath,/opt/elsewhere -o searching.so f.c
fault "carries a library search path of its own" 'cp ../searching.so Contents/Linux/libTest.so'
# A key or certificate that is a pipe is refused at once, not waited on.
mkfifo pipe
expect_status 1 timeout 60 "$qelsign" Test --key pipe --certificate signer.pem
grep -qF "qelsign: bad option '--key pipe': cannot read a PEM private key" "$work/stderr"
expect_status 1 timeout 60 "$qelsign" Test --key signer.key --certificate pipe
grep -qF "qelsign: bad option '--certificate pipe': cannot read a PEM certificate" "$work/stderr"
# With a trust store, the player's own chain check: it trusts a certificate the store's authority
# issued, and refuses one issued by an intermediate authority the store does not hold.
mkdir -p Config/quorin
cp authority.pem Config/quorin/PluginTrustStore.pem
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Issued" -keyout issued.key -out issued.csr 2> /dev/null
openssl x509 -req -in issued.csr -CA authority.pem -CAkey authority.key -days 1 -extfile signing.ext -out issued.pem 2> /dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Intermediate" -keyout intermediate.key -out intermediate.csr 2> /dev/null
printf 'basicConstraints=critical,CA:TRUE\n' > authority.ext
openssl x509 -req -in intermediate.csr -CA authority.pem -CAkey authority.key -days 1 -extfile authority.ext -out intermediate.pem 2> /dev/null
openssl x509 -req -in issued.csr -CA intermediate.pem -CAkey intermediate.key -days 1 -extfile signing.ext -out deep.pem 2> /dev/null
"$qelsign" Test --key issued.key --certificate issued.pem 2> stderr
[ ! -s stderr ] || { echo "a trusted certificate was warned of:"; cat stderr; exit 1; }
expect_status 1 "$qelsign" Test --key issued.key --certificate deep.pem
grep -qF "qelsign: bad option '--certificate deep.pem': the trust store '$work/Config/quorin/PluginTrustStore.pem' does not vouch for the certificate (unable to get local issuer certificate)" "$work/stderr" ||
    { echo "the intermediate's certificate was not refused:"; cat "$work/stderr"; exit 1; }
expect_status 1 "$qelsign" Test --key signer.key --certificate signer.pem
grep -qF "does not vouch for the certificate (self-signed certificate)" "$work/stderr" || { cat "$work/stderr"; exit 1; }
# A trust store that is a pipe or a folder is refused at once, not waited on: the player's check reads
# only a regular file.
rm Config/quorin/PluginTrustStore.pem
for kind in pipe folder; do
    if [ $kind = pipe ]; then mkfifo Config/quorin/PluginTrustStore.pem; else mkdir Config/quorin/PluginTrustStore.pem; fi
    expect_status 1 timeout 60 "$qelsign" Test --key issued.key --certificate issued.pem
    grep -qF "qelsign: bad option '--certificate issued.pem': the plug-in trust store '$work/Config/quorin/PluginTrustStore.pem' cannot be read: it is not a regular file (a pipe, a device or a folder)" "$work/stderr" ||
        { echo "a trust store that is a $kind was not refused:"; cat "$work/stderr"; exit 1; }
    rm -r Config/quorin/PluginTrustStore.pem
done
rm -r Config/quorin
# Named by its own folder, from inside it.
(cd Test && "$qelsign" . --key ../signer.key --certificate ../signer.pem)
grep -qaF '<plugin name="Test" version="2.1">' Test/Manifest.xml
echo "qelsign: all commands behaved"
