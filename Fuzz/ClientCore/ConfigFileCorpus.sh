#!/usr/bin/env bash
# Writes seed configuration files for ConfigFileFuzz into a folder: every key of the client, values
# out of range, sections, blanks, a missing last line break and a zero byte.
# usage: ConfigFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

printf 'RenderLevel=1\nAALevel=2\nShadowLevel=1\nPostRELevel=1\nReflectLevel=1\nSoundLevel=50\nMusicLevel=60\nResWidth=1024\nResHeight=768\nShowLog=1\nEmptyCacheOnQuit=1\nUpdatePath=/u\nAllowExperimentalRenderer=1\nExternalPlugins=1\nExtractPlugins=1\nCacheSize=100\n' > "$corpus/keys.cfg"
printf 'RenderLevel=7\nAALevel=-1\nSoundLevel=-30\nMusicLevel=250\nResWidth=66560\nSoundLevel=-2147483648\nMusicLevel=99999999999\n' > "$corpus/ranges.cfg"
printf '[Display]\n  ResWidth \t= 1024 \r\nno equal sign\n\n\n =empty key\n [NotASection=1\nMyGameKey=abc\nLast=without line break' > "$corpus/layout.cfg"
printf 'A=1\nB=\0x\nC=3\n' > "$corpus/zero.cfg"
