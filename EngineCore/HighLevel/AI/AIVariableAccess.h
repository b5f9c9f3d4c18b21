#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace Quorin::EngineCore
{
class AIVariable;

// Scripts' reads and writes of the running instance's variables: the "ai.setget" function, and the
// same work for a class member that carries its variable's name itself.
class AIVariableAccess
{
public:
    // setget(name [, value]): the running instance's variable, assigned first when a value is given
    // and it fits the variable's type; nil for no such variable.
    static int SetGet(lua_State* state) noexcept;
    // The same for the variable `name` (`length` bytes), its value, when there is one, at
    // `valueIndex`, the last index of the stack.
    static int SetGetNamed(lua_State* state, const char* name, uint32 length, int valueIndex);
    // The same for a variable found already (null for none).
    static int SetGetVariable(lua_State* state, AIVariable* variable, int valueIndex);
};
}
