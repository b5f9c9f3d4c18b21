#!/usr/bin/env bash
# Writes seed libraries for LibraryDependenciesFuzz into a folder: small shared objects built here
# (with and without a run path) and cut forms of them.  usage: LibraryDependenciesCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
compiler=${CC:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'double f(double x) { return x * 2; }\n' > "$work/f.c"
"$compiler" -shared -fPIC -o "$corpus/plain.so" "$work/f.c" -lm
"$compiler" -shared -fPIC -o "$corpus/run-path.so" "$work/f.c" -lm -Wl,-rpath,'$ORIGIN/lib' -Wl,--enable-new-dtags
"$compiler" -shared -fPIC -o "$corpus/old-search-path.so" "$work/f.c" -Wl,-rpath,/opt/lib -Wl,--disable-new-dtags
for cut in 63 64 200 1000; do
    head -c "$cut" "$corpus/plain.so" > "$corpus/plain-cut-$cut"
done
