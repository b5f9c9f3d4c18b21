#pragma once

// A game's AI runtime as the kernel's current game hands it out, with one model whose handler
// "onHit" is the given Lua text, registered and ready to call.
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore::Bench
{
class AIBenchRuntime
{
public:
    AIBenchRuntime(const char* modelName, const char* handlerText)
    {
        Log::SetEnabled(false);
        Kernel* kernel = Kernel::GetInstance();
        KernelHooks hooks = kernel->GetHooks();
        hooks.pfnGetAIRuntime = [](Game*) { return Current(); };
        kernel->SetHooks(hooks);
        kernel->SetCurrentGame(reinterpret_cast<Game*>(&oAPI));
        Current() = &oRuntime;
        oRuntime.SetScriptAPI(&oAPI);

        Resource* resource = nullptr;
        Script::Create(resource);
        Script* script = static_cast<Script*>(resource);
        script->SetName((std::string(modelName) + "_Handler_onHit").c_str());
        script->SetText(handlerText);
        AIModel::Create(resource);
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName(modelName);
        pModel->AddScriptHandler("onHit", script, AIHandler::kFlagUser);
        script->Release();
        oRuntime.RegisterAIModel(pModel);
    }
    ~AIBenchRuntime()
    {
        pModel->Release();
        Kernel::GetInstance()->SetCurrentGame(nullptr);
    }
    AIBenchRuntime(const AIBenchRuntime&) = delete;

    // The handler's Lua function, held in the registry for bare calls; `Unreference` lets it go.
    int ReferenceHandler()
    {
        lua_State* lua = oRuntime.GetLuaState();
        lua_getglobal(lua, pModel->GetName().GetBuffer());
        lua_getfield(lua, -1, "onHit");
        const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
        lua_settop(lua, 0);
        return function;
    }
    void Unreference(int function) { luaL_unref(oRuntime.GetLuaState(), LUA_REGISTRYINDEX, function); }
    // The handler with 3 and "hit", as a bare protected call.
    int CallBare(int function)
    {
        lua_State* lua = oRuntime.GetLuaState();
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushnumber(lua, 3.0);
        lua_pushlstring(lua, "hit", 3);
        const int result = lua_pcall(lua, 2, LUA_MULTRET, 0);
        lua_settop(lua, 0);
        return result;
    }
    AIBenchRuntime& operator=(const AIBenchRuntime&) = delete;

    AIScriptAPI oAPI;
    AIRuntime oRuntime;
    AIModel* pModel = nullptr;

private:
    static AIRuntime*& Current()
    {
        static AIRuntime* runtime = nullptr;
        return runtime;
    }
};
}
