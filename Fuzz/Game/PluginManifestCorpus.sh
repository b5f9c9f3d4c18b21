#!/usr/bin/env bash
# Writes seed plug-in manifests for PluginManifestFuzz into a folder: a manifest text followed by
# signature blocks of each form (signed files with a 128-byte or a sized signature, empty blocks,
# blocks of other kinds) and cut or damaged forms of them.  usage: PluginManifestCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

text='<manifest><plugin name="P"><files><platform type="Linux"><arch type="x86_64">libP.so</arch></platform></files><certificate>MIIBkTCCATegAwIBAgIB</certificate></plugin></manifest>\n'
sized='<manifest><plugin name="P"><certificate format="pem">MIIBkTCCATeg</certificate></plugin></manifest>\n'
signature=$(printf 'S%.0s' $(seq 1 128))
key='\x11\x22\x33\x44'
printf "${text}"'\x01\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00'"${key}${signature}" > "$corpus/one-file"
printf "${text}"'\x01\x00\x00\x00\x08\x00\x00\x00\x02\x00\x00\x00'"${key}${key}"'sig' > "$corpus/last-to-end"
printf "${text}"'\x03\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00'"${key}${signature}"'\x08\x00\x00\x00\x01\x00\x00\x00'"${key}"'tail' > "$corpus/empty-other-signed"
printf "${sized}"'\x01\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00'"${key}"'\x04\x00\x00\x00abcd' > "$corpus/sized"
printf "${sized}"'\x01\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00'"${key}"'\xff\xff\xff\xffabcd' > "$corpus/sized-too-long"
printf "${text}"'\x01\x00\x00\x00\x08\x00\x00\x00\xff\xff\xff\x3f'"${key}" > "$corpus/huge-count"
printf "${text}"'\xff\xff\xff\xff' > "$corpus/many-blocks"
printf "${text}"'\x01\x00\x00\x00\x07\x00\x00\x00\x01\x00\x00\x00'"${key}${signature}" > "$corpus/older-form"
printf "${text}" > "$corpus/unsigned"
printf '</manifest>\n\x01\x00\x00\x00' > "$corpus/marker-first"
printf '<manifest><certificate>MII' > "$corpus/cut"
