#!/usr/bin/env bash
# Writes seed streams for NRV2BDecompressFuzz into a folder.  usage: NRV2BDecompressCorpus.sh <qelpack> <corpus folder>
set -euo pipefail
exec "$(dirname "$0")/DecoderCorpus.sh" "$1" nrv2b "$2"
