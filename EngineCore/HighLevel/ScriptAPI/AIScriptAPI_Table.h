#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "table" package: the engine's script tables, 0-based sequences of script values that AI
// variables hold and that nest in tables and hash tables, reached through handles.
class AIScriptAPI_Table
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
