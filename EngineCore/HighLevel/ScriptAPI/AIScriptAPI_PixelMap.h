#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "pixelmap" package: scripts size, lock, draw into, read and save pixel maps through pixel-map
// handles; plug-ins also exchange the whole pixel array in one call.
class AIScriptAPI_PixelMap
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
