#!/usr/bin/env bash
# Writes seed JPEG files for JPGDecodeFuzz into a folder: small generated images encoded by the
# JPEG library's own tool in baseline, progressive, restart-marker, greyscale and subsampling forms.
# usage: JPGCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A PPM of width x height whose pixels follow x and y.
ppm() { # width height file
  local w=$1 h=$2 out=$3 x y pixel pixels=''
  # Escapes gathered without a subshell per pixel, then written at once.
  for ((y = 0; y < h; y++)); do
    for ((x = 0; x < w; x++)); do
      printf -v pixel '\\%03o\\%03o\\%03o' $((x * 255 / w)) $((y * 255 / h)) $(((x ^ y) & 255))
      pixels+=$pixel
    done
  done
  { printf 'P6\n%d %d\n255\n' "$w" "$h"; printf "$pixels"; } > "$out"
}

ppm 16 16 "$work/square.ppm"
ppm 33 7 "$work/odd.ppm"
ppm 8 40 "$work/tall.ppm"
n=0
for image in square odd tall; do
  for options in "-quality 90" "-quality 50 -progressive" "-restart 1 -sample 1x1" "-grayscale" "-optimize -dct float" \
                 "-sample 2x1" "-quality 100 -arithmetic"; do
    cjpeg $options -outfile "$corpus/$image-$n.jpg" "$work/$image.ppm" 2>/dev/null || true
    n=$((n + 1))
  done
done
# Cut and damaged forms.
head -c 200 "$corpus/square-0.jpg" > "$corpus/cut.jpg"
printf '\xff\xd8\xff\xd9' > "$corpus/empty-image.jpg"
printf 'not a jpeg' > "$corpus/text.jpg"
