#!/usr/bin/env bash
# None of the project's libraries stands twice on a link line: they link without a cycle, in one order.
# Reads the link lines of a Ninja build; prints every line that repeats one, and fails if there is one.
set -euo pipefail
ninja=${1:?usage: LinkLines.sh <build.ninja>}
awk '
  /^build / { target = $2 }
  /^ *LINK_LIBRARIES = / {
    split("", seen); twice = ""
    for (i = 3; i <= NF; ++i)
      if ($i ~ /^[^\/].*\.a$/ && seen[$i]++ == 1) twice = twice " " $i
    if (twice != "") { print target " links twice:" twice; ++repeats }
  }
  END { if (repeats) { print repeats " link line(s) name a library twice"; exit 1 } }' "$ninja"
