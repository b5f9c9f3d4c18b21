#!/usr/bin/env bash
# The engine's rooms include only downward: LowLevel <- Kernel <- HighLevel <- ClientCore <- Platform.
# Prints every include in the source tree that reaches a room above its own, and fails if there is one.
# Tools, Tests, Bench, Fuzz and Samples may include anything, and nothing in the engine includes them.
# Given the rooms file the build writes (QuorinRooms.txt: library, its folders, the libraries it links),
# an include from one library's folder into another's must also follow a declared link, direct or not.
set -euo pipefail
root=${1:?usage: IncludeLayers.sh <source root> [rooms file]}
rooms=${2:-}
cd "$root"

declare -A libraries_of links_of below
if [ -n "$rooms" ]; then
  while read -r library folders links; do
    IFS=, read -ra list <<< "$folders"
    for folder in "${list[@]}"; do libraries_of[$folder]+="$library "; done
    links_of[$library]=${links//,/ }
    [ "$links" != - ] || links_of[$library]=
  done < "$rooms"
fi
closure() { # library: below[library] becomes " every library it links, directly or not "
  [ -z "${below[$1]+set}" ] || return 0
  below[$1]=" "
  local all=" " link
  for link in ${links_of[$1]}; do
    closure "$link"
    all+="$link${below[$link]}"
  done
  below[$1]=$all
}
follows_links() { # from folder, to folder: true unless both are libraries' and no link leads there
  local from=${libraries_of[$1]:-} to=${libraries_of[$2]:-} a b
  [ -n "$from" ] && [ -n "$to" ] || return 0
  for a in $from; do
    closure "$a"
    for b in $to; do
      [ "$a" != "$b" ] && [[ ${below[$a]} != *" $b "* ]] || return 0
    done
  done
  return 1
}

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
  target=$included
  rank_of "$target"
  if [ -z "$rank" ]; then
    # Beside the including file, or a header from outside the tree.
    target=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
    [ -e "$target" ] || continue
    rank_of "$target"
    [ -n "$rank" ] || continue
  fi
  if [ "$rank" -gt "$own" ]; then
    echo "$file:$line: includes \"$included\" (${names[rank]}) from ${names[own]}"
    slips=$((slips + 1))
  elif ! follows_links "${file%/*}" "${target%/*}"; then
    echo "$file:$line: includes \"$included\" (${libraries_of[${target%/*}]% }), which ${libraries_of[${file%/*}]% } does not link"
    slips=$((slips + 1))
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.c' --include='*.cpp' \
         '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${folders[@]}")

[ "$slips" -eq 0 ] || { echo "$slips include(s) reach a room above their own"; exit 1; }
