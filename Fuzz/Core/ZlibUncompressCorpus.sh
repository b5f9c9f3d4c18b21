#!/usr/bin/env bash
# Writes seed streams for ZlibUncompressFuzz into a folder.  usage: ZlibUncompressCorpus.sh <qelpack> <corpus folder>
set -euo pipefail
exec "$(dirname "$0")/DecoderCorpus.sh" "$1" zlib "$2"
