#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace QelX
{
struct AIVariable;
}

namespace Quorin::EngineCore
{
// The rules by which both faces of a script function read arguments and write results: numbers,
// strings, booleans and handles, from the Lua stack or from native values. Written once here and
// used by every generated face (`ScriptFunction`).
class ScriptValues
{
public:
    // Truncation toward zero, saturating; negative and NaN give 0 for the unsigned form. Inline: most
    // script functions take an integer argument.
    [[nodiscard]] static uint32 ToUInt32(float value)
    {
        if (!(value > 0.0f))
            return 0;
        return value >= 4294967296.0f ? 0xFFFFFFFFu : uint32(value);
    }
    [[nodiscard]] static int32 ToInt32(float value)
    {
        // NaN fails every comparison below and would reach the conversion: tested first.
        if (value != value)
            return 0;
        if (value >= 2147483648.0f)
            return 2147483647;
        return value <= -2147483648.0f ? int32(-2147483647 - 1) : int32(value);
    }

    // Lua face. A value of another kind reads as 0, "", false or no handle (0).
    static float LuaNumber(lua_State* state, int index);
    static const char* LuaString(lua_State* state, int index, uint32& length);
    static bool LuaBoolean(lua_State* state, int index);
    static uint64 LuaHandle(lua_State* state, int index);
    // The pointer of the handle at `index` when it is of `kind` in the current table, null otherwise:
    // `ResolveHandle (LuaHandle ())` in one call, as every handle argument reads.
    [[nodiscard]] static void* LuaTarget(lua_State* state, int index, uint8 kind);
    static bool LuaIsPresent(lua_State* state, int index);

    // A float as the shortest decimal that reads back to it, so that scripts see 0.1, not
    // 0.10000000149012.
    static void PushNumber(lua_State* state, float value);
    // That decimal as the double Lua holds: what "%.*g" at the first of 6 to 9 digits that reads
    // back gives, found with integer arithmetic and exact powers of ten, without text.
    [[nodiscard]] static double ShortestNumber(float value);
    static void PushString(lua_State* state, const char* text, uint32 length);
    static void PushBoolean(lua_State* state, bool value);
    // A new handle in the current handle table; nil for a null pointer or without a table.
    static void PushHandle(lua_State* state, uint8 kind, void* pointer);
    static void PushNil(lua_State* state);

    // Native face: a number from a number or from a text that is wholly one (blanks around it);
    // a string from a string, or a number printed "%g" into the string pool; a boolean from a
    // boolean, false from nil and true from anything else; a handle from a handle only.
    [[nodiscard]] static float NativeNumber(const QelX::AIVariable& value);
    // A text that is wholly a number (blanks after it allowed); false, and 0, otherwise.
    static bool ParseNumber(const char* text, float& number);
    static const char* NativeString(const QelX::AIVariable& value, uint32& length);
    [[nodiscard]] static bool NativeBoolean(const QelX::AIVariable& value);
    [[nodiscard]] static uint64 NativeHandle(const QelX::AIVariable& value);
    [[nodiscard]] static void* NativeTarget(const QelX::AIVariable& value, uint8 kind);

    static void SetNumber(QelX::AIVariable& value, float number);
    // Copied into the current string pool; a null pointer when the pool is full.
    static void SetString(QelX::AIVariable& value, const char* text, uint32 length);
    static void SetBoolean(QelX::AIVariable& value, bool flag);
    static void SetHandle(QelX::AIVariable& value, uint8 kind, void* pointer);
    static void SetNil(QelX::AIVariable& value);

    // The pointer of handle `handle` of `kind` in the current table, null when there is none.
    [[nodiscard]] static void* ResolveHandle(uint64 handle, uint8 kind);
};
}
