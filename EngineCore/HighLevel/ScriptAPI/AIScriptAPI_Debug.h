#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "debug" package: the engine's diagnostic counters, the device's shader program lists and
// tools, and dumps of the loaded resources and models to the log.
class AIScriptAPI_Debug : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Debug& GetInstance();

    constexpr AIScriptAPI_Debug(List publicList, List internalList) : ScriptAPITablePackage("debug", publicList, internalList) {}
};
}
