#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "hashtable" package: the engine's script hash tables, text keys in key order (shorter keys
// first) to script values, reached through handles.
class AIScriptAPI_HashTable
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
