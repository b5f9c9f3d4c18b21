#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "hashtable" package: the engine's script hash tables, text keys in key order (shorter keys
// first) to script values, reached through handles.
class AIScriptAPI_HashTable : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_HashTable& GetInstance();

    constexpr explicit AIScriptAPI_HashTable(List publicList) : ScriptAPITablePackage("hashtable", publicList) {}
};
}
