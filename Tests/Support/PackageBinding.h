#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore::Testing
{
// A package's public functions and constants as the global table of its name, as the runtime binds them; for
// tests, benchmarks and fuzz targets that run scripts without a game.
inline void BindPublicFunctions(lua_State* state, const ScriptAPIPackage& package)
{
    lua_newtable(state);
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
    {
        lua_pushcfunction(state, package.GetFunctionAt(i)->pCallback);
        lua_setfield(state, -2, package.GetFunctionAt(i)->pName);
    }
    for (uint32 i = 0; i < package.GetConstantCount(); ++i)
    {
        lua_pushnumber(state, package.GetConstantAt(i)->fValue);
        lua_setfield(state, -2, package.GetConstantAt(i)->pName);
    }
    lua_setglobal(state, package.GetName());
}
}
