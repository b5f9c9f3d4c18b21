#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "animation" package: the eight blend layers of an object's animation controller (clip, speed,
// level, range, mode, cursor), which channel of the clips moves the object itself and with which
// tracks, and queries on the clips of the controller's bank.
class AIScriptAPI_Animation
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
