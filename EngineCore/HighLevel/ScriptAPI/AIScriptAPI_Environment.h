#pragma once

#include "EngineCore/HighLevel/AI/AIScriptVariant.h"

namespace Quorin::EngineCore
{
class GamePlayer;
class ScriptArguments;

// The environment functions that the user package offers for any local user and the application
// package for the current user: one body each, the packages add their own arguments and results.
class AIScriptAPI_Environment
{
public:
    // A variable or environment name as a script gave it: false for one cut short by a NUL, which
    // would name another variable or file than the script meant.
    [[nodiscard]] static bool IsWholeName(const ScriptText& name);

    // The name at `index` in key order; "" past the end.
    [[nodiscard]] static String GetVariableNameAt(const GamePlayer& user, uint32 index);
    // The variable takes the type and value of `value` (the first of the run): a boolean, a string or
    // a number. Any other value logs `invalidTypeWarning` and gives false; a variable that was new
    // stays, holding nil. False too when the name is no whole name or the variable cannot be added.
    static bool SetVariable(GamePlayer& user, const ScriptText& name, const ScriptArguments& value, const char* invalidTypeWarning);
    // A number, string or boolean variable; nil for a missing one or one of any other type.
    [[nodiscard]] static AIScriptVariant GetVariable(const GamePlayer& user, const ScriptText& name);
    // A name holding "*" is a pattern: every variable whose whole name matches it goes (case
    // matters; "*" stands for any run, the empty one too). Otherwise the variable of that name.
    static void UnsetVariable(GamePlayer& user, const ScriptText& name);
    // The variable's load or save status; 1 ("kStatusNone") when it is missing.
    [[nodiscard]] static uint32 GetVariableStatus(const GamePlayer& user, const ScriptText& name);
};
}
