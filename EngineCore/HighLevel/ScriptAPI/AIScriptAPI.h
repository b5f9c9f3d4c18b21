#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"

namespace Quorin::EngineCore
{
class AIModel;
class String;

// The engine's script API: the 36 packages in their fixed order, "ai" first (the runtime opens the
// first package whole into every Lua state). One, owned by the kernel and given to every game's AI
// runtime.
class AIScriptAPI : public ScriptAPI
{
public:
    static constexpr uint32 kPackageCount = 36;

    AIScriptAPI();
    ~AIScriptAPI() override = default;

    // The packages' Lua names, in registration order.
    [[nodiscard]] static const char* GetPackageName(uint32 index);
    // The package at `index` of that order, null past the end; the same packages every instance holds.
    [[nodiscard]] static const ScriptAPIPackage* GetPackage(uint32 index);
};

// The name under which a resource named by a script is stored: a name holding a "/" as it is,
// otherwise behind the running model's folder.
[[nodiscard]] String AIScriptAPIBuildFullResourceName(const String& name, const AIModel* model);
}
