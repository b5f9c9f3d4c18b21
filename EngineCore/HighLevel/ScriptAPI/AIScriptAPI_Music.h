#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "music" package: a scene's music, one of its list by index with a cross-fade or a music resource
// named by the script, its pause, volume and progress.
class AIScriptAPI_Music
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
