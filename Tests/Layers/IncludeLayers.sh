#!/usr/bin/env bash
# The engine's rooms include only downward: LowLevel <- Kernel <- HighLevel <- ClientCore <- Platform.
# Prints every include in the source tree that reaches a room above its own, and fails if there is one.
# Tools, Tests, Bench, Fuzz and Samples may include anything, and nothing in the engine includes them.
set -euo pipefail
root=${1:?usage: IncludeLayers.sh <source root>}
cd "$root"

names=(LowLevel Kernel HighLevel ClientCore Platform "Tools/Tests/Bench/Fuzz/Samples")
rank_of() { # path from the root; sets rank, empty outside the rooms
  case $1 in
    EngineCore/LowLevel/* | EngineCore/QelX/*) rank=0 ;; # the extension API types stand alone
    EngineCore/Kernel/*) rank=1 ;;
    EngineCore/HighLevel/*) rank=2 ;;
    ClientCore/*) rank=3 ;;
    Platform/*) rank=4 ;;
    Tools/* | Tests/* | Bench/* | Fuzz/* | Samples/*) rank=5 ;;
    *) rank= ;;
  esac
}

folders=()
for folder in EngineCore ClientCore Platform; do
  if [ -d "$folder" ]; then folders+=("$folder"); fi
done

slips=0
while IFS= read -r match; do
  file=${match%%:*}
  rest=${match#*:}
  line=${rest%%:*}
  included=${rest#*:}
  included=${included#*\"}
  included=${included%%\"*}

  rank_of "$file"
  [ -n "$rank" ] || continue
  own=$rank
  rank_of "$included"
  if [ -z "$rank" ]; then
    # Beside the including file, or a header from outside the tree.
    relative=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
    [ -e "$relative" ] || continue
    rank_of "$relative"
    [ -n "$rank" ] || continue
  fi
  if [ "$rank" -gt "$own" ]; then
    echo "$file:$line: includes \"$included\" (${names[rank]}) from ${names[own]}"
    slips=$((slips + 1))
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.c' --include='*.cpp' \
         '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${folders[@]}")

[ "$slips" -eq 0 ] || { echo "$slips include(s) reach a room above their own"; exit 1; }
