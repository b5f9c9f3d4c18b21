#!/usr/bin/env bash
# The layer check passes a tree that includes downward and beside, and names every upward include,
# whether written from the root or relative to the including file.
set -euo pipefail
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

write() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "${@:2}" > "$tree/$1"; }
write EngineCore/LowLevel/Foundation/Array.h '#pragma once' '#include <vector>'
write EngineCore/LowLevel/Foundation/Array.cpp '#include "Array.h"' '#include "EngineCore/LowLevel/Foundation/Array.h"'
write EngineCore/Kernel/Kernel.h '#include "EngineCore/LowLevel/Foundation/Array.h"' '#include "Local.h"'
write EngineCore/HighLevel/Game/Game.h '#include "../../Kernel/Kernel.h"'
write Platform/Main.cpp '#include "EngineCore/HighLevel/Game/Game.h"'
write Tests/EngineCore/Kernel/KernelTest.cpp '#include "Platform/Main.cpp"'
bash "$checker" "$tree"

write EngineCore/LowLevel/Core/Upward.h '#pragma once' '  #  include "EngineCore/Kernel/Kernel.h"'
write EngineCore/Kernel/Sideways.cpp '#include "../HighLevel/Game/Game.h"'
write EngineCore/HighLevel/Game/Tool.cpp '#include "Tests/EngineCore/Kernel/KernelTest.cpp"'
if output=$(bash "$checker" "$tree"); then
  echo "upward includes passed the check"; exit 1
fi
echo "$output"
for expected in 'EngineCore/LowLevel/Core/Upward.h:2: includes "EngineCore/Kernel/Kernel.h" (Kernel) from LowLevel' \
                'EngineCore/Kernel/Sideways.cpp:1: includes "../HighLevel/Game/Game.h" (HighLevel) from Kernel' \
                'EngineCore/HighLevel/Game/Tool.cpp:1: includes "Tests/EngineCore/Kernel/KernelTest.cpp" (Tools/Tests/Bench/Fuzz/Samples) from HighLevel' \
                '3 include(s) reach a room above their own'; do
  grep -qxF "$expected" <<< "$output" || { echo "missing: $expected"; exit 1; }
done

# With the rooms the build declares, an include between libraries of one layer follows their links.
rm -rf "${tree:?}"/*
write EngineCore/HighLevel/AI/AIRuntime.h '#pragma once'
write EngineCore/HighLevel/Game/Game.h '#include "EngineCore/HighLevel/AI/AIRuntime.h"'
write EngineCore/HighLevel/ScriptAPI/Package.cpp '#include "EngineCore/HighLevel/AI/AIRuntime.h"' '#include "../Game/Game.h"'
write rooms.txt 'QuorinAI EngineCore/HighLevel/AI -' 'QuorinGame EngineCore/HighLevel/Game QuorinAI' \
      'QuorinScriptAPI EngineCore/HighLevel/ScriptAPI QuorinGame'
bash "$checker" "$tree" "$tree/rooms.txt"

write EngineCore/HighLevel/AI/AIRuntime.cpp '#include "EngineCore/HighLevel/ScriptAPI/Package.cpp"'
if output=$(bash "$checker" "$tree" "$tree/rooms.txt"); then
  echo "an include against the links passed the check"; exit 1
fi
echo "$output"
for expected in 'EngineCore/HighLevel/AI/AIRuntime.cpp:1: includes "EngineCore/HighLevel/ScriptAPI/Package.cpp" (QuorinScriptAPI), which QuorinAI does not link' \
                '1 include(s) reach a room above their own'; do
  grep -qxF "$expected" <<< "$output" || { echo "missing: $expected"; exit 1; }
done

# A library of two folders is one room: its folders include each other, and neither reaches the
# library above it.
rm -rf "${tree:?}"/*
write EngineCore/HighLevel/Object/Object.h '#include "EngineCore/HighLevel/Model/ObjectModel.h"'
write EngineCore/HighLevel/Model/ObjectModel.h '#include "../Object/Object.h"'
write EngineCore/HighLevel/Scene/Scene.h '#include "EngineCore/HighLevel/Object/Object.h"'
write rooms.txt 'QuorinObject EngineCore/HighLevel/Object,EngineCore/HighLevel/Model -' 'QuorinWorld EngineCore/HighLevel/Scene QuorinObject'
bash "$checker" "$tree" "$tree/rooms.txt"

write EngineCore/HighLevel/Model/ObjectModel.cpp '#include "EngineCore/HighLevel/Scene/Scene.h"'
if output=$(bash "$checker" "$tree" "$tree/rooms.txt"); then
  echo "an include from a lower library's second folder passed the check"; exit 1
fi
echo "$output"
for expected in 'EngineCore/HighLevel/Model/ObjectModel.cpp:1: includes "EngineCore/HighLevel/Scene/Scene.h" (QuorinWorld), which QuorinObject does not link' \
                '1 include(s) reach a room above their own'; do
  grep -qxF "$expected" <<< "$output" || { echo "missing: $expected"; exit 1; }
done
