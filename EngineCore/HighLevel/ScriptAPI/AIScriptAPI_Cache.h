#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// The "cache" package: downloads into the client's cache under script-chosen names, their progress,
// uploads, removal, properties and content. Every name goes through the kernel's cache operations,
// which keep it inside the cache.
class AIScriptAPI_Cache
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
};
}
