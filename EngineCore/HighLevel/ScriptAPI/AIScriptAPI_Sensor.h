#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "sensor" package: an object's sensor rows (spheres and boxes in its own space), their
// activity, IDs and filter bits. The scene tests the rows and sends the events.
class AIScriptAPI_Sensor : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Sensor& GetInstance();

    constexpr explicit AIScriptAPI_Sensor(List publicList) : ScriptAPITablePackage("sensor", publicList) {}
};
}
