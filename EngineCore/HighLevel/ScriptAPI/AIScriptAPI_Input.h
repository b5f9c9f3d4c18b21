#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "input" package: the input device's modes (multi-touch, virtual mouse, joypad motion sensors,
// vibration), its joypads, and the deprecated binding of input events to an AI model.
class AIScriptAPI_Input : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Input& GetInstance();

    constexpr AIScriptAPI_Input(List publicList, List deprecatedList) : ScriptAPITablePackage("input", publicList, {}, deprecatedList) {}
};
}
