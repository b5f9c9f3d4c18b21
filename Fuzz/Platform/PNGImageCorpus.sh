#!/usr/bin/env bash
# Writes seed PNG files for PNGImageFuzz into a folder: small pictures of every colour type and bit
# depth, interlaced and not, with and without transparency and gamma chunks, then cut and damaged forms.
# usage: PNGImageCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
python3 - "$corpus" <<'PY'
import struct, sys, zlib

corpus = sys.argv[1]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

# Bits per pixel of each colour type's samples.
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}

def rows(width, height, colour, depth, passes):
    bits = SAMPLES[colour] * depth
    out = b""
    for (x0, y0, dx, dy) in passes:
        w = (width - x0 + dx - 1) // dx if width > x0 else 0
        h = (height - y0 + dy - 1) // dy if height > y0 else 0
        if not w or not h:
            continue
        stride = (w * bits + 7) // 8
        for y in range(h):
            # Each row tries another filter.
            out += bytes([y % 5]) + bytes((x * 31 + y * 7 + x0) & 255 for x in range(stride))
    return out

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def png(width, height, colour, depth, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
    if colour == 3:
        data += chunk(b"PLTE", bytes(i * 3 % 256 for i in range(3 * (1 << depth))))
    return data + chunk(b"IDAT", zlib.compress(rows(width, height, colour, depth, passes), 9)) + chunk(b"IEND", b"")

seeds = {}
for colour, depths in {0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16]}.items():
    for depth in depths:
        seeds["c%d-d%d" % (colour, depth)] = png(7, 5, colour, depth)
        seeds["c%d-d%d-interlaced" % (colour, depth)] = png(9, 10, colour, depth, 1)
seeds["trns-palette"] = png(4, 4, 3, 8, 0, b"")[:33] + chunk(b"PLTE", bytes(768)) + chunk(b"tRNS", bytes(range(16))) + png(4, 4, 0, 8)[33:]
seeds["gamma"] = png(6, 6, 2, 8, 0, chunk(b"gAMA", struct.pack(">I", 45455)))
seeds["one-pixel"] = png(1, 1, 6, 8)
seeds["wide"] = png(4096, 1, 0, 1)
seeds["too-wide"] = png(4097, 1, 0, 1)
good = seeds["c6-d8"]
seeds["cut"] = good[: len(good) // 2]
seeds["signature-only"] = good[:8]
seeds["bad-crc"] = good[:29] + b"\0\0\0\0" + good[33:]
seeds["no-idat"] = good[:33] + chunk(b"IEND", b"")
seeds["text"] = b"not a picture"
for name, data in seeds.items():
    with open("%s/%s.png" % (corpus, name), "wb") as f:
        f.write(data)
PY
