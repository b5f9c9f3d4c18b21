#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Quorin::EngineCore
{
class ScriptAPIPackage;

// The registry of script packages, in registration order. It points to the packages and never owns
// them.
class ScriptAPI : public TaggedObject<kMemoryTagAI>
{
public:
    ScriptAPI() = default;
    virtual ~ScriptAPI() = default;
    ScriptAPI(const ScriptAPI&) = delete;
    ScriptAPI& operator=(const ScriptAPI&) = delete;

    // False only when the package is registered already; a list that cannot grow leaves it out and
    // still answers true.
    bool AddPackage(const ScriptAPIPackage* package);
    uint32 GetPackageCount() const { return aPackages.GetCount(); }
    const ScriptAPIPackage* GetPackageAt(uint32 index) const { return aPackages[index]; }
    // Null when no package has that Lua name.
    const ScriptAPIPackage* FindPackage(const char* name) const;

private:
    Array<const ScriptAPIPackage*, kMemoryTagNone> aPackages;
};
}
