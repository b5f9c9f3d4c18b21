#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "collider" package: gives an object collider attributes, which make its shape's mesh static
// collision geometry, takes them away, and sets when that geometry is off.
class AIScriptAPI_Collider
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
