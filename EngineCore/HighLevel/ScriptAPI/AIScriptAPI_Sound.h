#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "sound" package: the sounds of an object's sound controller, by index in its bank, its 3D sound
// settings, and the reverb presets that scenes take.
class AIScriptAPI_Sound : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Sound& GetInstance();

    constexpr explicit AIScriptAPI_Sound(List publicList) : ScriptAPITablePackage("sound", publicList) {}
};
}
