// Runs random sequences of data package calls (table, hashtable, string) through their Lua face. The
// bytes are a program: each call names a function of the packages, a slot for its first result and
// up to four arguments (slots holding earlier results, small numbers, texts, nil, booleans), so that
// handles made by one call reach the next: nested tables and hash tables, values stored into
// themselves, elements removed while a handle to them is held. Programs run under a game's budget,
// so long texts and searches meet its limits; texts that grow past 256 KiB are dropped between calls
// all the same: a program that feeds each coded text to the next coding grows it geometrically,
// which only measures the allocator.

#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/PackageBinding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace
{
using namespace Quorin::EngineCore;

constexpr int kSlots = 8;
constexpr const char* kTexts[] = {"''", "'a'", "'ab,c'", "'0x1F'", "'12.5e1'", "'%d|%5.2f|%s'", "'%q%'", "'a,,b,'", "'%d+'", "','"};

lua_State* gState = nullptr;
ScriptHandleTable* gHandles = nullptr;
ScriptNativeStringPool* gPool = nullptr;
// Calls by package and name, in the Lua text they are made with.
std::vector<std::string> gFunctions;

ScriptBudget gBudget;

// The public rows, then the internal ones (Lua's own functions in the string package's table).
void Bind(const ScriptAPIPackage& package)
{
    Testing::BindPublicFunctions(gState, package);
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i)
        gFunctions.push_back(std::string(package.GetName()) + "." + package.GetFunctionAt(i)->pName);
    lua_getglobal(gState, package.GetName());
    for (uint32_t i = 0; i < package.GetInternalFunctionCount(); ++i)
    {
        lua_pushcfunction(gState, package.GetInternalFunctionAt(i)->pCallback);
        lua_setfield(gState, -2, package.GetInternalFunctionAt(i)->pName);
        gFunctions.push_back(std::string(package.GetName()) + "." + package.GetInternalFunctionAt(i)->pName);
    }
    lua_pop(gState, 1);
}

std::string Argument(uint8_t byte)
{
    const uint8_t value = byte & 63;
    switch (byte >> 6)
    {
    case 0: return "s[" + std::to_string(value % kSlots + 1) + "]";
    case 1: return std::to_string(int(value) - 8);
    case 2: return kTexts[value % std::size(kTexts)];
    default: return value < 32 ? "nil" : (value < 48 ? "true" : "false");
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::SetEnabled(false);
    // A small game's budget, so that one input stays short.
    gBudget.SetInstructionLimit(2'000'000);
    gBudget.SetByteLimit(size_t(16) << 20);
    gState = ScriptLuaState::Open(&gBudget);
    static ScriptHandleTable handles;
    static ScriptNativeStringPool pool(4096);
    gHandles = &handles;
    gHandles->SetReleaseFunction(&AIValueHandles::ReleaseOwned);
    gPool = &pool;
    Bind(AIScriptAPI_Table::GetInstance());
    Bind(AIScriptAPI_HashTable::GetInstance());
    Bind(AIScriptAPI_String::GetInstance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptHandleTable::SetCurrent(gHandles);
    ScriptNativeStringPool::SetCurrent(gPool);
    // The values an AI model's variables would hold, first in the slots.
    AIVariable table, hash;
    table.SetType(AIVariable::kTypeTable);
    hash.SetType(AIVariable::kTypeHashTable);
    lua_newtable(gState);
    lua_pushlightuserdata(gState, reinterpret_cast<void*>(uintptr_t(gHandles->AddHandle(ScriptHandleTable::kKindTable, table.GetTableValue()))));
    lua_rawseti(gState, -2, 1);
    lua_pushlightuserdata(gState, reinterpret_cast<void*>(uintptr_t(gHandles->AddHandle(ScriptHandleTable::kKindHashTable, hash.GetHashTableValue()))));
    lua_rawseti(gState, -2, 2);
    lua_setglobal(gState, "s");

    std::string program;
    for (size_t at = 0; at + 6 <= size; at += 6)
    {
        const uint8_t* call = data + at;
        const uint8_t count = call[1] >> 5;
        const std::string slot = "s[" + std::to_string(call[1] % kSlots + 1) + "]";
        program += slot + " = " + gFunctions[call[0] % gFunctions.size()] + " ( ";
        for (uint8_t i = 0; i < count && i < 4; ++i)
            program += (i ? ", " : "") + Argument(call[2 + i]);
        program += " )\nif type ( " + slot + " ) == 'string' and #" + slot + " > 262144 then " + slot + " = '' end\n";
    }
    gBudget.Enter();
    if (luaL_loadbuffer(gState, program.data(), program.size(), "DataPackagesFuzz") == 0)
        lua_pcall(gState, 0, 0, 0);
    gBudget.Leave();
    lua_settop(gState, 0);
    lua_pushnil(gState);
    lua_setglobal(gState, "s");
    // The end of the outermost call: handles go, and with them the values they own.
    gHandles->Clear();
    gPool->Reset();
    ScriptHandleTable::SetCurrent(nullptr);
    ScriptNativeStringPool::SetCurrent(nullptr);
    lua_gc(gState, LUA_GCCOLLECT, 0);
    return 0;
}
