#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
class GFXDevice;

// The "system" package: the platform's services as scripts see them (OS and device identity, the
// language, graphics capabilities, screens, host functions, the clipboard, the date, location, URLs,
// folders and packs), each a thin call of one engine or platform operation.
class AIScriptAPI_System
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();

    // Capability `index` (the kGPUCapability constants) of an initialised device; false past the last.
    [[nodiscard]] static bool GetGPUCapability(const GFXDevice& device, uint32 index);
};
}
