#include "EngineCore/HighLevel/AI/AIRuntime.h"

#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/AINativeCall.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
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
    if (!RegisterPluginPackages(plugin))
        return false;
    if (QelX::AIEngineAPI* table = plugin->GetAIEngineAPI(); table && pScriptAPI)
        pScriptAPI->RegisterAllNativeCallbacks(*table);
    return true;
}

bool AIRuntime::RegisterPluginPackages(QelX::Plugin* plugin)
{
    if (!pState || !plugin)
        return false;
    for (uint32 p = 0, packages = plugin->GetAIPackageCount(); p < packages; ++p)
    {
        const QelX::AIPackage* package = plugin->GetAIPackageAt(p);
        const char* name = package ? package->GetName() : nullptr;
        if (!name || !*name)
            continue;
        ScriptLuaState::BindPackage(pState, name);
        for (uint32 i = 0, n = package->GetFunctionCount(); i < n; ++i)
        {
            const QelX::AIFunction* function = package->GetFunctionAt(i);
            if (!function || !function->pName || aPluginFunctions.Add(function) == kNotFound)
                continue;
            lua_pushlightuserdata(pState, this);
            lua_pushnumber(pState, lua_Number(aPluginFunctions.GetCount() - 1));
            lua_pushcclosure(pState, &PluginFunctionWrapper, 2);
            lua_setfield(pState, -2, function->pName);
        }
        for (uint32 i = 0, n = package->GetConstantCount(); i < n; ++i)
        {
            const QelX::AIConstant* constant = package->GetConstantAt(i);
            if (!constant || !constant->pName)
                continue;
            aPluginConstants.Add(constant);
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
    for (uint32 i = 0; i < aPlugins.GetCount(); ++i)
        registered = RegisterPluginPackages(aPlugins[i]) && registered;
    return registered;
}

void AIRuntime::ForgetPluginFunctions()
{
    aPluginFunctions.RemoveAll(false);
    aPluginConstants.RemoveAll(false);
}

int AIRuntime::CallPluginFunction(lua_State* state, uint32 index, int skipped) const
{
    const QelX::AIFunction* function = index < aPluginFunctions.GetCount() ? aPluginFunctions[index] : nullptr;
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
    for (uint32 p = 0, packages = plugin->GetAIPackageCount(); p < packages; ++p)
    {
        const QelX::AIPackage* package = plugin->GetAIPackageAt(p);
        for (uint32 i = 0, n = package ? package->GetFunctionCount() : 0; i < n; ++i)
            for (const QelX::AIFunction*& function : aPluginFunctions)
                if (function == package->GetFunctionAt(i))
                    function = nullptr;
        for (uint32 i = 0, n = package ? package->GetConstantCount() : 0; i < n; ++i)
        {
            const uint32 constant = aPluginConstants.Find(package->GetConstantAt(i));
            if (constant != kNotFound)
                aPluginConstants.RemoveAt(constant);
        }
    }
}

void AIRuntime::ForgetPlugins()
{
    aPlugins.RemoveAll(false);
    ForgetPluginFunctions();
}
}
