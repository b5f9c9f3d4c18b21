#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
class GFXDevice;

// The "system" package: the platform's services as scripts see them (OS and device identity, the
// language, graphics capabilities, screens, host functions, the clipboard, the date, location, URLs,
// folders and packs), each a thin call of one engine or platform operation.
class AIScriptAPI_System : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_System& GetInstance();

    constexpr AIScriptAPI_System(List publicList, List internalList, List deprecatedList)
        : ScriptAPITablePackage("system", publicList, internalList, deprecatedList)
    {
    }

    // Capability `index` (the kGPUCapability constants) of an initialised device; false past the last.
    static bool GetGPUCapability(const GFXDevice& device, uint32 index);
};
}
