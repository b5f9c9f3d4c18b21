/*
 * Converts numbers, strings, booleans and handles between native code and scripts, through the Lua
 * stack on one side and `AIVariable` on the other. Pointers cross as handles issued and resolved
 * by the current `ScriptHandleTable`, and numbers printed or strings stored for the native side
 * live in the current `ScriptNativeStringPool`. Either may be absent: a handle then resolves to
 * null or is written as nil, and a printed number reads as an empty text. Floats pushed to Lua go
 * straight through when whole and by a per-thread cache otherwise.
 */
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/QelX/AIVariable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
// Room for a float printed with "%g": six digits give at most 12 characters, as in "-1.17549e-38",
// and the terminator.
constexpr uint32 kNumberTextSize = 32;

bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
}

float ScriptValues::LuaNumber(lua_State* state, int index) { return float(lua_tonumber(state, index)); }

const char* ScriptValues::LuaString(lua_State* state, int index, uint32& length)
{
    // Lua gives text for strings and numbers alone, and null for the rest: no type test beforehand.
    size_t size = 0;
    // Lua turns a number into a string in place, so after this call the slot itself holds a
    // string.
    const char* text = lua_tolstring(state, index, &size);
    length = text ? uint32(size) : 0;
    return text ? text : "";
}

bool ScriptValues::LuaBoolean(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

uint64 ScriptValues::LuaHandle(lua_State* state, int index)
{
    // The type test is needed because `lua_touserdata` also answers for full userdata, whose block
    // address would pass for a handle.
    return lua_type(state, index) == LUA_TLIGHTUSERDATA ? uint64(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))) : 0;
}

void* ScriptValues::LuaTarget(lua_State* state, int index, uint8 kind)
{
    const ScriptHandleTable* table = ScriptHandleTable::GetCurrent();
    if (!table || lua_type(state, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return table->GetHandle(uint64(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))), kind);
}

// An explicit nil counts as present. `index` has to be positive: a negative one would pass
// whatever the stack holds.
bool ScriptValues::LuaIsPresent(lua_State* state, int index) { return index <= lua_gettop(state); }

namespace
{
// Handlers read the same variables and coordinates frame after frame: the conversions of recent
// floats are kept by their bits. An entry never written reads as 0, which is 0's own conversion.
struct Converted
{
    uint32 iBits;
    double fNumber;
};
thread_local Converted aConverted[256];

// Apart, so that a value found converted is pushed without saving registers.
[[gnu::noinline]] double Convert(Converted& entry, uint32 bits, float value)
{
    entry = {bits, ScriptValues::ShortestNumber(value)};
    return entry.fNumber;
}
}

void ScriptValues::PushNumber(lua_State* state, float value)
{
    // Whole numbers print as themselves: no search for their shortest form. Within 2^24 the integer
    // conversion is exact, and cheaper than a library trunc.
    if (std::fabs(value) < 16777216.0f && value == float(int32(value)))
    {
        // 3.0 comes this way and 0.1 does not. The range test stands first because converting NaN,
        // infinity or a huge float to `int32` is undefined.
        lua_pushnumber(state, double(value));
        return;
    }
    // Comparing bits lets a NaN match its entry, which `==` on floats would not. The top 8 bits of
    // the product choose one of the 256 entries: 0.5 has bits 0x3F000000, the product is
    // 0x8F000000 and the entry 143. A colliding value overwrites the entry.
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    Converted& entry = aConverted[(bits * 0x9E3779B1u) >> 24];
    lua_pushnumber(state, entry.iBits == bits ? entry.fNumber : Convert(entry, bits, value));
}

// The copy into Lua is paid for even when Lua finds the text among its own and makes none: it
// compares the whole length.
void ScriptValues::PushString(lua_State* state, const char* text, uint32 length)
{
    ScriptBudget::SpendBytesForCurrent(text ? length : 0);
    lua_pushlstring(state, text ? text : "", text ? length : 0);
}

void ScriptValues::PushBoolean(lua_State* state, bool value) { lua_pushboolean(state, value ? 1 : 0); }

void ScriptValues::PushHandle(lua_State* state, uint8 kind, void* pointer)
{
    ScriptHandleTable* table = ScriptHandleTable::GetCurrent();
    // Handle 0 stands for none and goes out as nil; a null light userdata would test true in a
    // script.
    const uint64 handle = table ? table->AddHandle(kind, pointer) : 0;
    if (handle)
        lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(handle)));
    else
        lua_pushnil(state);
}

void ScriptValues::PushNil(lua_State* state) { lua_pushnil(state); }

float ScriptValues::NativeNumber(const QelX::AIVariable& value)
{
    if (value.iType == QelX::AIVariable::kTypeNumber)
        return value.fNumber;
    float number = 0.0f;
    // The returned flag is not needed, as a failed parse leaves 0: "12 " gives 12 and "12abc"
    // gives 0.
    if (value.iType == QelX::AIVariable::kTypeString)
        ParseNumber(value.pString, number);
    return number;
}

bool ScriptValues::ParseNumber(const char* text, float& number)
{
    number = 0.0f;
    if (!text)
        return false;
    char* end = nullptr;
    // `strtof` skips leading blanks itself. A number too large for a float, such as "1e99", comes
    // back as infinity and is accepted.
    const float parsed = std::strtof(text, &end);
    if (end == text)
        return false;
    while (IsBlank(*end))
        ++end;
    if (*end)
        return false;
    number = parsed;
    return true;
}

const char* ScriptValues::NativeString(const QelX::AIVariable& value, uint32& length)
{
    const char* text = "";
    if (value.iType == QelX::AIVariable::kTypeString)
        text = value.pString ? value.pString : "";
    else if (value.iType == QelX::AIVariable::kTypeNumber)
    {
        // "%g" keeps six digits, so 16777216 becomes "1.67772e+07". Without a buffer the text
        // stays empty.
        ScriptNativeStringPool* pool = ScriptNativeStringPool::GetCurrent();
        char* buffer = pool ? pool->Allocate(kNumberTextSize) : nullptr;
        if (buffer)
        {
            std::snprintf(buffer, kNumberTextSize, "%g", double(value.fNumber));
            text = buffer;
        }
    }
    length = uint32(std::strlen(text));
    return text;
}

bool ScriptValues::NativeBoolean(const QelX::AIVariable& value) { return value.GetBooleanValue(); }

uint64 ScriptValues::NativeHandle(const QelX::AIVariable& value) { return value.iType == QelX::AIVariable::kTypeHandle ? value.iHandle : 0; }

void* ScriptValues::NativeTarget(const QelX::AIVariable& value, uint8 kind) { return ResolveHandle(NativeHandle(value), kind); }

void ScriptValues::SetNumber(QelX::AIVariable& value, float number) { value.SetNumberValue(number); }

void ScriptValues::SetString(QelX::AIVariable& value, const char* text, uint32 length)
{
    ScriptNativeStringPool* pool = ScriptNativeStringPool::GetCurrent();
    value.SetStringValue(pool ? pool->CopyBuffer(text ? text : "", text ? length : 0) : nullptr);
}

void ScriptValues::SetBoolean(QelX::AIVariable& value, bool flag) { value.SetBooleanValue(flag); }

void ScriptValues::SetHandle(QelX::AIVariable& value, uint8 kind, void* pointer)
{
    ScriptHandleTable* table = ScriptHandleTable::GetCurrent();
    const uint64 handle = table ? table->AddHandle(kind, pointer) : 0;
    if (handle)
        value.SetHandleValue(handle);
    else
        value.SetNil();
}

void ScriptValues::SetNil(QelX::AIVariable& value) { value.SetNil(); }

void* ScriptValues::ResolveHandle(uint64 handle, uint8 kind)
{
    const ScriptHandleTable* table = ScriptHandleTable::GetCurrent();
    return table ? table->GetHandle(handle, kind) : nullptr;
}
}
