#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "sound" package: the sounds of an object's sound controller, by index in its bank, its 3D sound
// settings, and the reverb presets that scenes take.
class AIScriptAPI_Sound
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
