#!/usr/bin/env bash
# Seeds for HTTPRequestResponseFuzz: the responses of HTTPResponseCorpus.sh, each behind a first byte
# that chooses the piece size and the callback's answers.
# usage: HTTPRequestResponseCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
plain=$(mktemp -d)
trap 'rm -rf "$plain"' EXIT
bash "$(dirname "$0")/HTTPResponseCorpus.sh" "$plain"
mkdir -p "$corpus"
for file in "$plain"/*; do
    for lead in 000 007 074; do
        { printf "\\$lead"; cat "$file"; } > "$corpus/$(basename "$file" .http)-$lead.http"
    done
done
