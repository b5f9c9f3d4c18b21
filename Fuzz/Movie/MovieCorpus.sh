#!/usr/bin/env bash
# Writes seed movies for MovieDecodeFuzz into a folder: Ogg Theora movies made by qelmovie (solid
# colours and a moving bar, silent, mono and stereo sound, odd sizes), and cut and damaged forms of
# them.  usage: MovieCorpus.sh <qelmovie> <corpus folder>
set -euo pipefail
qelmovie=$1
corpus=$2
mkdir -p "$corpus"
"$qelmovie" "$corpus/colours.ogg" colours 32 16 10 6
"$qelmovie" "$corpus/bar.ogg" bar 48 32 25 8
"$qelmovie" "$corpus/mono.ogg" colours 16 16 5 4 440 22050 1
"$qelmovie" "$corpus/stereo.ogg" bar 32 16 12 6 1000 44100 2
"$qelmovie" "$corpus/odd.ogg" bar 18 6 30 3
for movie in colours mono stereo; do
  file="$corpus/$movie.ogg"
  size=$(stat -c %s "$file")
  head -c $((size / 2)) "$file" > "$corpus/$movie-cut.ogg"
  head -c 100 "$file" > "$corpus/$movie-header.ogg"
  # A damaged byte among the data pages.
  { head -c $((size * 3 / 4)) "$file"; printf '\xff'; tail -c +$((size * 3 / 4 + 2)) "$file"; } > "$corpus/$movie-damaged.ogg"
done
