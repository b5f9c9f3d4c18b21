/*
 * Keeps a list of package pointers, finds packages by Lua name and hands their native callbacks to
 * a plug-in table. Registration walks ForEachNativeFace, which asks GetNextByName for one package
 * after another, so the order of the keys follows the names and not the order of adding.
 */
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool ScriptAPI::AddPackage(const ScriptAPIPackage* package)
{
    // Compared by pointer: a second object with the same name is still added.
    if (aPackages.Find(package) != kNotFound)
        return false;
    aPackages.Add(package);
    return true;
}

const ScriptAPIPackage* ScriptAPI::FindPackage(const char* name) const
{
    for (const ScriptAPIPackage* package : aPackages)
        if (std::strcmp(package->GetName(), name) == 0)
            return package;
    return nullptr;
}

const ScriptAPIPackage* ScriptAPI::GetNextByName(const ScriptAPIPackage* previous) const
{
    // Picked one at a time: a few dozen packages, walked once per table to fill.
    const ScriptAPIPackage* next = nullptr;
    // Both comparisons are strict, so of two packages with equal names only the one added first is
    // visited.
    for (const ScriptAPIPackage* package : aPackages)
        if ((!previous || std::strcmp(package->GetName(), previous->GetName()) > 0) &&
            (!next || std::strcmp(package->GetName(), next->GetName()) < 0))
            next = package;
    return next;
}

bool ScriptAPI::RegisterAllNativeCallbacks(QelX::AIEngineAPI& table) const
{
    int count = 0;
    bool threw = false;
    ForEachNativeFace([&table, &count, &threw](uint32 key, QelX::AICallback callback) {
        // After a throw the || skips the call; the walk itself runs on to its end.
        threw = threw || !ForeignCall::Run([&] { table.RegisterCallback(key, callback); });
        count += threw ? 0 : 1;
    });
    if (threw)
        return false;
    Log::MessageF(LogCategory::kDebug, "Registered %d native API functions", count);
    return true;
}
}
