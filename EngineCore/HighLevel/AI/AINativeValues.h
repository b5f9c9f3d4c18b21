#pragma once

struct lua_State;

namespace QelX
{
struct AIVariable;
}

namespace Quorin::EngineCore
{
class AIVariable;

// Engine script values as native plug-ins see them, and back. Text goes out as a copy in the native
// string pool and containers and objects as handles of the running call; coming in, a value must
// fit the type the engine variable already has.
class AINativeValues
{
public:
    // Nil for nil and unknown types, and for an object that no longer exists.
    static void ToNative(const AIVariable& value, QelX::AIVariable& out);
    // The same value as the Lua face gives it: strings pushed with their length, containers and
    // objects as handles, nil otherwise.
    static void PushLua(lua_State* state, const AIVariable& value);
    // Stores `value` into `variable` when it fits the variable's type: a number (or text wholly a
    // number) into a number, a string or number into a string, a boolean into a boolean, a handle of
    // the matching kind into a container (which becomes a copy) or an object, nil into an object.
    // False, the variable unchanged, otherwise.
    static bool FromNative(const QelX::AIVariable& value, AIVariable& variable);
};
}
