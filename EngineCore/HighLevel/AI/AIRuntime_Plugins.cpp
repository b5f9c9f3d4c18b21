/*
 * Binds the functions and constants that native plug-ins offer into Lua packages, and routes
 * script calls back to the plug-ins. Registration reads a plug-in's whole offer under a guarded
 * call before binding any of it, so a refused offer leaves nothing half bound. A bound function is
 * a Lua closure holding the runtime and an index into aPluginFunctions, so those rows must keep
 * their places while the closures can still be called. Forgetting a plug-in empties its function
 * rows, after which its closures return no results.
 */
#include "EngineCore/HighLevel/AI/AIRuntime.h"

#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/AINativeCall.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AIConstant.h"
#include "EngineCore/QelX/AIFunction.h"
#include "EngineCore/QelX/AIPackage.h"
#include "EngineCore/QelX/Plugin.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// What a plug-in offers to scripts, all asked for before anything is bound.
struct PluginOffer
{
    struct Package
    {
        // The plug-in's own string, not a copy: it has to stay valid until the package is bound.
        const char* pName;
        // Where its functions and constants end in the lists below.
        uint32 iFunctionEnd;
        uint32 iConstantEnd;
    };
    Array<Package, kMemoryTagAI> aPackages;
    // Null entries are kept here and skipped at binding, so the ends above still match.
    Array<const QelX::AIFunction*, kMemoryTagAI> aFunctions;
    Array<const QelX::AIConstant*, kMemoryTagAI> aConstants;
    // What it answered past its bound, when it did.
    const char* pTooMany = nullptr;
    uint32 iAnswered = 0;
    uint32 iBound = 0;
};

// False when an answer passed its bound (the offer says which) or the plug-in threw.
bool ReadOffer(QelX::Plugin& plugin, PluginOffer& offer)
{
    // Room left under `bound` for `count` more, else the answer noted.
    const auto fits = [&offer](const char* what, uint32 count, uint32 used, uint32 bound) {
        // Subtracting cannot wrap, as `used` stays within `bound`. With a bound of 100, 90 used
        // and a count of 4294967290, the sum would wrap to 84 and pass, while the room left, 10,
        // refuses it.
        if (count <= bound - used)
            return true;
        offer.pTooMany = what;
        offer.iAnswered = count;
        offer.iBound = bound;
        return false;
    };
    // A throw in the plug-in's code comes back as false; a `return` inside only ends the reading,
    // and pTooMany tells the two apart.
    const bool answered = ForeignCall::Run([&] {
        const uint32 packages = plugin.GetAIPackageCount();
        if (!fits("packages", packages, 0, AIRuntime::kMaxPluginPackages))
            return;
        for (uint32 p = 0; p < packages; ++p)
        {
            const QelX::AIPackage* package = plugin.GetAIPackageAt(p);
            const char* name = package ? package->GetName() : nullptr;
            // Skipped before its counts are asked, so a nameless package takes no room from the
            // function and constant bounds.
            if (!name || !*name)
                continue;
            const uint32 functions = package->GetFunctionCount();
            if (!fits("functions", functions, offer.aFunctions.GetCount(), AIRuntime::kMaxPluginFunctions))
                return;
            for (uint32 i = 0; i < functions; ++i)
                offer.aFunctions.Add(package->GetFunctionAt(i));
            const uint32 constants = package->GetConstantCount();
            if (!fits("constants", constants, offer.aConstants.GetCount(), AIRuntime::kMaxPluginConstants))
                return;
            for (uint32 i = 0; i < constants; ++i)
                offer.aConstants.Add(package->GetConstantAt(i));
            // The ends are running totals: packages of 3 and 2 functions get ends 3 and 5.
            offer.aPackages.Add({name, offer.aFunctions.GetCount(), offer.aConstants.GetCount()});
        }
    });
    if (answered && offer.pTooMany)
        Log::WarningF(LogCategory::kLoadSave, "Native plugin offers too many script %s : %u more, at most %u in all", offer.pTooMany, offer.iAnswered,
                      offer.iBound);
    return answered && !offer.pTooMany;
}
}

void AIRuntime::SetNativeAPI(AINativeAPI* nativeAPI)
{
    pNativeAPI = nativeAPI;
    if (nativeAPI)
        nativeAPI->RegisterAllCallbacksOnce();
}

bool AIRuntime::RegisterPlugin(QelX::Plugin* plugin)
{
    if (!plugin || aPlugins.Find(plugin) != kNotFound)
        return false;
    // A list that cannot grow leaves the plug-in out but still serves its packages.
    aPlugins.Add(plugin);
    // The plug-in stays listed when this fails, for instance while there is no Lua state, so
    // RegisterAllPluginPackages can try it again.
    if (!RegisterPluginPackages(plugin))
        return false;
    QelX::AIEngineAPI* table = nullptr;
    if (!ForeignCall::Run([&] { table = plugin->GetAIEngineAPI(); }))
        return false;
    // Without a table from the plug-in, or a script API to fill it, there is nothing left to do
    // and registration has succeeded.
    return !table || !pScriptAPI || pScriptAPI->RegisterAllNativeCallbacks(*table);
}

bool AIRuntime::RegisterPluginPackages(QelX::Plugin* plugin)
{
    PluginOffer offer;
    if (!pState || !plugin || !ReadOffer(*plugin, offer))
        return false;
    // Both run on across the packages: with ends 3 and 5, the second package starts at function 3.
    uint32 f = 0, c = 0;
    for (const PluginOffer::Package& package : offer.aPackages)
    {
        ScriptLuaState::BindPackage(pState, package.pName);
        for (; f < package.iFunctionEnd; ++f)
        {
            const QelX::AIFunction* function = offer.aFunctions[f];
            // The row comes before the closure, which carries the row's index; a row that could
            // not be added leaves no index to give.
            if (!function || !function->pName || aPluginFunctions.Add({function, plugin}) == kNotFound)
                continue;
            // The two upvalues PluginFunctionWrapper reads back, in this order. The runtime is
            // held as a bare pointer, so it must outlive the closure.
            lua_pushlightuserdata(pState, this);
            lua_pushnumber(pState, lua_Number(aPluginFunctions.GetCount() - 1));
            lua_pushcclosure(pState, &ScriptClocked<&PluginFunctionWrapper>, 2);
            lua_setfield(pState, -2, function->pName);
        }
        for (; c < package.iConstantEnd; ++c)
        {
            const QelX::AIConstant* constant = offer.aConstants[c];
            if (!constant || !constant->pName)
                continue;
            aPluginConstants.Add({constant, plugin});
            // Setting a field to nil leaves it absent, so constants of other types are not visible
            // to scripts.
            if (constant->oValue.iType == QelX::AIVariable::kTypeString || constant->oValue.iType == QelX::AIVariable::kTypeNumber)
                AINativeCall::Push(pState, constant->oValue);
            else
                lua_pushnil(pState);
            lua_setfield(pState, -2, constant->pName);
        }
        lua_pop(pState, 1);
    }
    CollectGarbage(true);
    return true;
}

bool AIRuntime::RegisterAllPluginPackages()
{
    bool registered = true;
    // The call stands left of `&&` so that one plug-in's failure does not keep the later ones from
    // being bound.
    for (uint32 i = 0; i < aPlugins.GetCount(); ++i)
        registered = RegisterPluginPackages(aPlugins[i]) && registered;
    return registered;
}

void AIRuntime::ForgetPluginFunctions()
{
    // Closures bound earlier keep their indices, which would name other functions once rows are
    // added again: they must not be called after that.
    aPluginFunctions.RemoveAll(false);
    aPluginConstants.RemoveAll(false);
}

int AIRuntime::CallPluginFunction(lua_State* state, uint32 index, int skipped) const
{
    // An index past the rows, or a row ForgetPlugin emptied, gives the script zero results instead
    // of a call.
    const QelX::AIFunction* function = index < aPluginFunctions.GetCount() ? aPluginFunctions[index].pRow : nullptr;
    return function ? AINativeCall::Call(state, function->pCallback, skipped) : 0;
}

int AIRuntime::PluginFunctionWrapper(lua_State* state) noexcept
{
    const auto* runtime = static_cast<const AIRuntime*>(lua_touserdata(state, lua_upvalueindex(1)));
    return runtime->CallPluginFunction(state, uint32(lua_tonumber(state, lua_upvalueindex(2))), 0);
}

void AIRuntime::ForgetPlugin(QelX::Plugin* plugin)
{
    const uint32 index = aPlugins.Find(plugin);
    if (index == kNotFound)
        return;
    aPlugins.RemoveAt(index);
    // The wrappers name their function by its index: the entries stay, calling nothing.
    for (PluginRow<QelX::AIFunction>& function : aPluginFunctions)
        if (function.pOwner == plugin)
            function.pRow = nullptr;
    // Closures do not refer to constants by index, so these rows can go. Walking backwards, a
    // removal shifts only rows already visited.
    for (uint32 i = aPluginConstants.GetCount(); i-- > 0;)
        if (aPluginConstants[i].pOwner == plugin)
            aPluginConstants.RemoveAt(i);
}

void AIRuntime::ForgetPlugins()
{
    aPlugins.RemoveAll(false);
    ForgetPluginFunctions();
}
}
