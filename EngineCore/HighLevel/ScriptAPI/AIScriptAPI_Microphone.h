#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "microphone" package: capture rate and switch, input level and spectrum, recording to a music
// file of the cache, and the diffusion of the live input to the users the current user chose.
class AIScriptAPI_Microphone
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
