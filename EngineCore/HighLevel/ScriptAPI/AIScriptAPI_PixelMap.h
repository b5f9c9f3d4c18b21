#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "pixelmap" package: scripts size, lock, draw into, read and save pixel maps through pixel-map
// handles; plug-ins also exchange the whole pixel array in one call.
class AIScriptAPI_PixelMap : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_PixelMap& GetInstance();

    constexpr AIScriptAPI_PixelMap(List publicList, List internalList, List nativeOnlyList)
        : ScriptAPITablePackage("pixelmap", publicList, internalList, {}, nativeOnlyList)
    {
    }
};
}
