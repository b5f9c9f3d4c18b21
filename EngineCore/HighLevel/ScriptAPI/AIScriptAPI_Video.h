#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "video" package: the cameras, the capture size, rate and mirror, the size of the frames, and
// the capture of frames into a pixel map.
class AIScriptAPI_Video
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
