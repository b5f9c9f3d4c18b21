#!/usr/bin/env bash
# Writes seed streams for LzmaUncompressFuzz into a folder.  usage: LzmaUncompressCorpus.sh <qelpack> <corpus folder>
set -euo pipefail
exec "$(dirname "$0")/DecoderCorpus.sh" "$1" lzma "$2"
