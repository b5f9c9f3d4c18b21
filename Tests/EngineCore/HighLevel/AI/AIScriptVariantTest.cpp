/*
 * Runs one ordered list of get and set calls twice, first as Lua source and then through the
 * native entry points of the same two functions, and expects the same text from both. The calls
 * act on a shared map of named variables that the fixture fills before each test. Both runners
 * reduce a result to a type word and a value, so one expected string serves both.
 */
#include "EngineCore/HighLevel/AI/AIScriptVariant.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "Tests/Support/AIRuntimeTestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Variables that a test package reads and writes by name, through both faces.
std::map<std::string, AIVariable>& Variables()
{
    static std::map<std::string, AIVariable> variables;
    return variables;
}

// Hands back a pointer into the map, not a copy; an unknown name gives a null pointer, which the
// cases expect to arrive as nil.
AIScriptVariant GetVariable(ScriptText name)
{
    const auto found = Variables().find(name.pText);
    return {found == Variables().end() ? nullptr : &found->second};
}

// The stored variable is passed as the conversion target, so an entry must already exist. False
// means either an unknown name or a refused value.
bool SetVariable(ScriptText name, QelX::AIVariable value)
{
    const auto found = Variables().find(name.pText);
    return found != Variables().end() && AINativeValues::FromNative(value, found->second);
}

class AIScriptVariantTest : public AITest::AIRuntimeTest
{
protected:
    AIScriptVariantTest()
    {
        // The map is static and outlives each fixture, so old entries must go before the starting
        // values are set.
        Variables().clear();
        Variables()["n"].SetNumberValue(1.0f);
        Variables()["s"].SetStringValue("a");
        Variables()["b"].SetBooleanValue(true);
        Variables()["o"].SetObjectValue(aObjects[0].AsObject());
        EXPECT_TRUE(oRuntime.ReserveStringPool());
        lua_register(State(), "get", &ScriptFunction<&GetVariable>::Lua);
        lua_register(State(), "set", &ScriptFunction<&SetVariable>::Lua);
        hOther = oRuntime.AddHandle(ScriptHandleTable::kKindObject, aObjects[1].AsObject());
        // The handle's integer value is carried in the pointer bits, so Lua can pass it on as a
        // light userdata.
        lua_pushlightuserdata(State(), reinterpret_cast<void*>(uintptr_t(hOther)));
        lua_setglobal(State(), "hOther");
    }
    ~AIScriptVariantTest() override { oRuntime.EndCall(); }

    // The Lua result's type and text; a handle by its kind only, since each call makes a new one.
    std::string RunLua(const std::string& call)
    {
        // The call's result is bound to v so it is evaluated once. The and/or chain works as a
        // conditional because 'userdata user' is a truthy string.
        return Eval("(function(v) return type(v) == 'userdata' and 'userdata user' or type(v) .. ' ' .. tostring(v) end)(" + call + ")");
    }

    // Takes the arguments by value because the entry point is given a mutable pointer to them.
    // Numbers are cut to int, so 5.0 reads "number 5" as in the Lua text.
    std::string RunNative(bool set, std::vector<QelX::AIVariable> arguments)
    {
        QelX::AIVariable out;
        (set ? &ScriptFunction<&SetVariable>::Native : &ScriptFunction<&GetVariable>::Native)(int(arguments.size()), arguments.data(), &out);
        switch (out.iType)
        {
        case QelX::AIVariable::kTypeNumber: return "number " + std::to_string(int(out.fNumber));
        case QelX::AIVariable::kTypeString: return std::string("string ") + out.pString;
        case QelX::AIVariable::kTypeBoolean: return out.iBoolean ? "boolean true" : "boolean false";
        case QelX::AIVariable::kTypeHandle: return "userdata user";
        default: return "nil nil";
        }
    }

    uint64 hOther = 0;
};

TEST_F(AIScriptVariantTest, VariantsCrossBothFacesByTheVariablesType)
{
    using namespace Testing;
    struct Case
    {
        const char* pLua;
        bool bSet;
        std::vector<QelX::AIVariable> aNative;
        const char* pExpected;
    };
    // Order matters, as later reads see earlier writes: n starts at 1, ' 5 ' is converted, and the
    // next get expects 5. The variable's type decides: 3 becomes the string "3" in s, while 1 is
    // refused by the boolean b.
    const std::vector<Case> cases = {
        {"get('n')", false, {Text("n")}, "number 1"},
        {"set('n', ' 5 ')", true, {Text("n"), Text(" 5 ")}, "boolean true"},
        {"get('n')", false, {Text("n")}, "number 5"},
        {"set('n', 'x')", true, {Text("n"), Text("x")}, "boolean false"},
        {"set('s', 3)", true, {Text("s"), Number(3)}, "boolean true"},
        {"get('s')", false, {Text("s")}, "string 3"},
        {"set('b', 1)", true, {Text("b"), Number(1)}, "boolean false"},
        {"set('b', false)", true, {Text("b"), Boolean(false)}, "boolean true"},
        {"get('b')", false, {Text("b")}, "boolean false"},
        {"get('o')", false, {Text("o")}, "userdata user"},
        {"set('o', nil)", true, {Text("o"), Native(0, 0)}, "boolean true"},
        {"get('o')", false, {Text("o")}, "nil nil"},
        {"set('o', hOther)", true, {Text("o"), Handle(hOther)}, "boolean true"},
        {"set('n', hOther)", true, {Text("n"), Handle(hOther)}, "boolean false"},
        {"get('missing')", false, {Text("missing")}, "nil nil"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RunLua(test.pLua), test.pExpected) << test.pLua;
    // The Lua pass has changed the map, for example n to 5, but the first native case expects 1
    // again.
    Variables()["n"].SetNumberValue(1.0f);
    Variables()["s"].SetStringValue("a");
    Variables()["b"].SetBooleanValue(true);
    Variables()["o"].SetObjectValue(aObjects[0].AsObject());
    for (const Case& test : cases)
        EXPECT_EQ(RunNative(test.bSet, test.aNative), test.pExpected) << test.pLua;
}
}
}
