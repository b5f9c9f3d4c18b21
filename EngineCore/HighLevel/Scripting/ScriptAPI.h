#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/QelX/AIEngineAPI.h"

namespace Quorin::EngineCore
{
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
    [[nodiscard]] uint32 GetPackageCount() const { return aPackages.GetCount(); }
    [[nodiscard]] const ScriptAPIPackage* GetPackageAt(uint32 index) const { return aPackages[index]; }
    // Null when no package has that Lua name.
    [[nodiscard]] const ScriptAPIPackage* FindPackage(const char* name) const;

    // Visits (key, callback) of every native registration, package by package in plain alphabetical
    // order of their names, each package in its own order.
    template <typename Visit>
    void ForEachNativeFace(Visit&& visit) const;
    // Visits every key the native table knows: those of the native faces and of the few Lua-only rows
    // that keep an empty slot.
    template <typename Visit>
    void ForEachNativeKey(Visit&& visit) const;
    // Hands `table` every native registration, then logs how many; false, and no further key handed
    // over, when the table throws.
    bool RegisterAllNativeCallbacks(QelX::AIEngineAPI& table) const;

private:
    // The package whose name comes first after `previous`'s (the first of all for null); null after the last.
    [[nodiscard]] const ScriptAPIPackage* GetNextByName(const ScriptAPIPackage* previous) const;

    Array<const ScriptAPIPackage*, kMemoryTagNone> aPackages;
};

template <typename Visit>
void ScriptAPI::ForEachNativeFace(Visit&& visit) const
{
    for (const ScriptAPIPackage* package = GetNextByName(nullptr); package; package = GetNextByName(package))
        package->ForEachNativeRegistration(visit);
}

template <typename Visit>
void ScriptAPI::ForEachNativeKey(Visit&& visit) const
{
    for (const ScriptAPIPackage* package : aPackages)
        package->ForEachFunction([&visit](const ScriptAPIFunction& row) {
            if (row.iNativeKey)
                visit(row.iNativeKey);
        });
}
}
