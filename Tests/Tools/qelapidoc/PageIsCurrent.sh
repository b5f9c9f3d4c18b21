#!/usr/bin/env bash
# docs/ScriptAPI.md is what qelapidoc writes from the engine's script packages and their reference lines
# now: a registered function or constant without a line, a line naming nothing registered, or a package,
# function, constant or line changed without the page regenerated fails here, with what mends it.
set -uo pipefail
qelapidoc=$1 lines=$2 page=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$qelapidoc" "$lines" "$work/ScriptAPI.md"; then
    echo "FAIL: qelapidoc could not write the page; every registered function and constant needs a line in"
    echo "$lines/<package>.txt (\"name: text\", or a \"kPrefix*: text\" group for constants), and every line"
    echo "must name one: see qelapidoc's lines above."
    exit 1
fi
if ! diff -u "$page" "$work/ScriptAPI.md" > "$work/diff"; then
    echo "FAIL: docs/ScriptAPI.md is stale: the script packages or their lines have changed since it was written."
    echo "Regenerate it with this build's tool and commit it:"
    echo "    $qelapidoc $lines $page"
    echo "The differences:"
    head -40 "$work/diff"
    exit 1
fi
echo "docs/ScriptAPI.md is current"
