#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "input" package: the input device's modes (multi-touch, virtual mouse, joypad motion sensors,
// vibration), its joypads, and the deprecated binding of input events to an AI model.
class AIScriptAPI_Input
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
