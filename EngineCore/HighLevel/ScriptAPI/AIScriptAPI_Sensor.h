#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "sensor" package: an object's sensor rows (spheres and boxes in its own space), their
// activity, IDs and filter bits. The scene tests the rows and sends the events.
class AIScriptAPI_Sensor
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
