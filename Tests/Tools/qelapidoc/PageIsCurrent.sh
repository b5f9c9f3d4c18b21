#!/usr/bin/env bash
# docs/ScriptAPI.md is what qelapidoc writes from the engine's script packages now: a package, function
# or constant changed without the page regenerated fails here, with the command that mends it.
set -uo pipefail
qelapidoc=$1 page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$qelapidoc" "$work/ScriptAPI.md"; then
    echo "FAIL: qelapidoc could not write the page"
    exit 1
fi
if ! diff -u "$page" "$work/ScriptAPI.md" > "$work/diff"; then
    echo "FAIL: docs/ScriptAPI.md is stale: the script packages have changed since it was written."
    echo "Regenerate it with this build's tool and commit it:"
    echo "    $qelapidoc $page"
    echo "The differences:"
    head -40 "$work/diff"
    exit 1
fi
echo "docs/ScriptAPI.md is current"
