#!/usr/bin/env bash
# Writes seed sound files for SoundDecodeFuzz into a folder: Ogg Vorbis tones made by qeltone (mono
# and stereo, several rates), cut and damaged forms of them, a VAG image with every predictor and the
# end mark, and a 16-bit WAV.  usage: SoundDecodeCorpus.sh <qeltone> <corpus folder>
set -euo pipefail
qeltone=$1
corpus=$2
mkdir -p "$corpus"
"$qeltone" "$corpus/mono.ogg" 440 0.3 22050 1
"$qeltone" "$corpus/stereo.ogg" 1000 0.2 44100 2
"$qeltone" "$corpus/low.ogg" 100 0.5 8000 1
for tone in mono stereo; do
  file="$corpus/$tone.ogg"
  size=$(stat -c %s "$file")
  head -c $((size / 2)) "$file" > "$corpus/$tone-cut.ogg"
  head -c 60 "$file" > "$corpus/$tone-header.ogg"
  # A damaged byte in the middle of the audio pages.
  { head -c $((size * 3 / 4)) "$file"; printf '\xff'; tail -c +$((size * 3 / 4 + 2)) "$file"; } > "$corpus/$tone-damaged.ogg"
done
# VAG: the 48-byte header and the silent block, one block per predictor and shift, then the end mark.
{
  printf 'VAGp'; head -c 60 /dev/zero
  for predictor in 0 1 2 3 4 5; do
    printf "\\x$(printf %x "$predictor")c\\x00"; printf '\x71\xf8\x12\x34\x56\x78\x9a\xbc\xde\xf0\x0f\xe1\xd2\xc3'
  done
  printf '\x00\x07'; head -c 14 /dev/zero
} > "$corpus/tone.vag"
# WAV: 16-bit mono PCM with an 18-byte fmt chunk.
{
  printf 'RIFF\x3a\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x01\x00\x01\x00\x22\x56\x00\x00\x44\xac\x00\x00\x02\x00\x10\x00\x00\x00'
  printf 'data\x08\x00\x00\x00\x00\x10\x00\x20\x00\x30\x00\x40'
} > "$corpus/short.wav"
