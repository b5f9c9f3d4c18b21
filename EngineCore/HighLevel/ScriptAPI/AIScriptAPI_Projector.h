#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
// The "projector" package: objects with projector attributes. For now the clip mask alone, which
// sorts projectors and meshes into 16 groups that reach each other.
class AIScriptAPI_Projector : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_Projector& GetInstance();

    constexpr explicit AIScriptAPI_Projector(List publicList) : ScriptAPITablePackage("projector", publicList) {}
};
}
