/*
 * Declares a small package of functions over a test object and calls each one through two faces, a
 * Lua callback and a native callback working on arrays of QelX::AIVariable. The table of rows
 * produces both callbacks, the fixture puts the Lua ones into a global table and looks the native
 * ones up by name, and both sets of results are turned into text so that they can be compared
 * directly. Handles and native strings go through a handle table and a string pool, which the
 * fixture makes current before any call. Further tests check row descriptions, native keys and
 * number conversion without a Lua state.
 */
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

#include "Tests/Support/NativeValues.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// The Lua headers are C, so their declarations need C linkage here for the calls to link against
// the library.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using namespace Testing;

// A package of the tests, each function written once; the table below makes both faces.
struct Crate
{
    // The fixture fills the members up to pChild by position, so their order must match its
    // braces; the ones after it start from their own initial values.
    std::string sName;
    float fX, fY, fZ;
    Crate* pChild;
    float fOpacity = 1.0f;
    float fHeight = 0.0f;
    bool bLocked = false;
    uint32 iLayer = 0;

    uint32 GetLayer() const { return iLayer; }
    // Keeps the lowest three bits, so 13 (binary 1101) is stored as 5 (binary 101). That makes a
    // call through the setter distinguishable from a plain store or a clamp.
    void SetLayer(uint32 layer) { iLayer = layer & 7; }
};

// The kind a handle must carry to resolve to a Crate. A handle registered under another kind is
// refused even when it points at the same object.
constexpr uint8 kCrate = ScriptHandleTable::kKindObject;

float Add(float a, float b) { return a + b; }
// Returns its argument untouched: the truncation and saturation under test happen while the
// argument is converted to uint32, before the body runs.
uint32 Truncate(uint32 value) { return value; }
int32 Negate(int32 value) { return -value; }
bool Not(bool value) { return !value; }
String Echo(ScriptText text) { return text.ToString(); }
// Dereferences the handle without a check, because a call whose ScriptHandle has no target must
// give the empty result without reaching the body. The other functions taking a ScriptHandle rely
// on the same rule.
const char* GetName(ScriptHandle<kCrate, Crate> crate) { return crate->sName.c_str(); }
std::tuple<float, float, float> GetPosition(ScriptHandle<kCrate, Crate> crate) { return {crate->fX, crate->fY, crate->fZ}; }
ScriptNewHandle<kCrate> GetChild(ScriptHandle<kCrate, Crate> crate) { return {crate->pChild}; }
void SetName(ScriptHandle<kCrate, Crate> crate, ScriptText name) { crate->sName = name.pText; }
// An optional handle lets the body run without a target, with pTarget null. The answer is
// therefore whether the handle resolved: true for hCrate, false for hScene.
bool HasParent(ScriptOptionalHandle<kCrate, Crate> crate) { return crate.pTarget != nullptr; }
// Leaving out the factor means 1, as the row's "nFactor = 1" says: scale(3) gives 3 and scale(3,
// 2) gives 6.
float Scale(float value, ScriptOptional<float> factor) { return value * (factor.bPresent ? factor.oValue : 1.0f); }
// The "..." run: how many values follow the first argument, and the sum of its numbers.
std::tuple<uint32, float> Count(float, ScriptArguments rest)
{
    float sum = 0.0f;
    // Goes by each value's own type, without converting: for the rest 1, nil, '2', 3 the count is
    // 4, since nil and the string count too, but the sum is 1 + 3 = 4.
    for (uint32 i = 0; i < rest.GetCount(); ++i)
        sum += rest.GetType(i) == ScriptArguments::kTypeNumber ? rest.GetNumber(i) : 0.0f;
    return {rest.GetCount(), sum};
}

using Opacity = ScriptAccessor<kCrate, Crate, ScriptField<&Crate::fOpacity>, ScriptRange{0.0f, 1.0f, 1.0f}>;
using Height = ScriptAccessor<kCrate, Crate, ScriptField<&Crate::fHeight>, ScriptRange{-10.0f, 10.0f}>;
using Locked = ScriptAccessor<kCrate, Crate, ScriptField<&Crate::bLocked>>;
using Layer = ScriptAccessor<kCrate, Crate, ScriptMethods<&Crate::GetLayer, &Crate::SetLayer>, ScriptRange{0, 0, 7}>;

// Each row gives the package, the name, the results and the arguments, in that order. The first
// letter of a described name stands for its type, and the texts must fit the function's signature.
// Keep add as the first row, since the key test reads kFunctions[0].
const ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&Add>("crate", "add", "nSum", "nA, nB"),
    ScriptAPIRow<&Truncate>("crate", "truncate", "n", "n"),
    ScriptAPIRow<&Negate>("crate", "negate", "n", "n"),
    ScriptAPIRow<&Not>("crate", "invert", "b", "b"),
    ScriptAPIRow<&Echo>("crate", "echo", "s", "s"),
    ScriptAPIRow<&GetName>("crate", "getName", "sName", "hCrate"),
    ScriptAPIRow<&GetPosition>("crate", "getPosition", "x, y, z", "hCrate"),
    ScriptAPIRow<&GetChild>("crate", "getChild", "hChild", "hCrate"),
    ScriptAPIRow<&SetName>("crate", "setName", "", "hCrate, sName"),
    ScriptAPIRow<&HasParent>("crate", "hasParent", "b", "hCrate"),
    ScriptAPIRow<&Scale>("crate", "scale", "n", "n, nFactor = 1"),
    ScriptAPIRow<&Count>("crate", "count", "nCount, nSum", "n, ..."),
    // Each accessor is one row.
    ScriptAPIRow<&Opacity::Get>("crate", "getOpacity", "nOpacity", "hCrate"),
    ScriptAPIRow<&Opacity::Set>("crate", "setOpacity", "", "hCrate, nOpacity"),
    ScriptAPIRow<&Height::Get>("crate", "getHeight", "nHeight", "hCrate"),
    ScriptAPIRow<&Height::Set>("crate", "setHeight", "", "hCrate, nHeight"),
    ScriptAPIRow<&Locked::Get>("crate", "isLocked", "bLocked", "hCrate"),
    ScriptAPIRow<&Locked::Set>("crate", "setLocked", "", "hCrate, bLocked"),
    ScriptAPIRow<&Layer::Get>("crate", "getLayer", "nLayer", "hCrate"),
    ScriptAPIRow<&Layer::Set>("crate", "setLayer", "", "hCrate, nLayer"),
};
const ScriptAPIPackage kCrates("crate", ScriptAPIPackage::MakeList(kFunctions));

// Follows Lua's allocator contract: a new size of zero frees, a null block allocates, and anything
// else resizes. The old size is used only when there is a block, and sizes are narrowed to 32 bits
// for the engine's allocator.
void* Allocate(void*, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        // Lua may ask to free a null block, which must do nothing.
        if (block)
            Memory::Free(block, uint32(oldSize), kMemoryTagAI);
        return nullptr;
    }
    return block ? Memory::Reallocate(block, uint32(oldSize), uint32(newSize), kMemoryTagAI, __FILE__, __LINE__)
                 : QUORIN_ALLOCATE(uint32(newSize), kMemoryTagAI);
}

class ScriptFunctionTest : public ::testing::Test
{
protected:
    ScriptFunctionTest()
    {
        // The callbacks receive no table or pool as an argument, so both must be current before
        // the first call.
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
        luaL_openlibs(pState);
        lua_newtable(pState);
        for (uint32 i = 0; i < kCrates.GetFunctionCount(); ++i)
        {
            lua_pushcfunction(pState, kCrates.GetFunctionAt(i)->pCallback);
            // The table lies just below the function that was pushed, hence -2; setting the field
            // pops the function and leaves the table on top for the next pass.
            lua_setfield(pState, -2, kCrates.GetFunctionAt(i)->pName);
        }
        lua_setglobal(pState, "crate");
        hCrate = oHandles.AddHandle(kCrate, &oCrate);
        // Registers the same address under the scene kind, so that only the kind can make the two
        // handles resolve differently.
        hScene = oHandles.AddHandle(ScriptHandleTable::kKindScene, &oCrate);
        // Scripts hold a handle as a light userdata whose pointer value is the number itself. The
        // pointer must be 64 bits wide to keep the generation in the upper half.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(hCrate)));
        lua_setglobal(pState, "hCrate");
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(hScene)));
        lua_setglobal(pState, "hScene");
    }
    ~ScriptFunctionTest() override
    {
        // The state is closed while the table and pool are still current, and both are withdrawn
        // before the members behind them are destroyed.
        lua_close(pState);
        ScriptHandleTable::SetCurrent(nullptr);
        ScriptNativeStringPool::SetCurrent(nullptr);
    }

    // The values `code` returns, as text: numbers "%.9g", strings quoted, "handle N", "nil".
    std::vector<std::string> RunLua(const std::string& code)
    {
        // Whatever lies above this height after the call is a result, so a function returning
        // nothing gives an empty list. The height is restored at the end, which lets calls follow
        // one another without filling the stack.
        const int top = lua_gettop(pState);
        // A failed expectation does not stop the function: the error message left on the stack is
        // then described like a result.
        EXPECT_EQ(luaL_dostring(pState, ("return " + code).c_str()), 0) << lua_tostring(pState, -1);
        std::vector<std::string> values;
        for (int i = top + 1; i <= lua_gettop(pState); ++i)
            values.push_back(Describe(i));
        lua_settop(pState, top);
        return values;
    }

    std::string Describe(int index)
    {
        char text[64];
        switch (lua_type(pState, index))
        {
        // Nine significant digits are enough to tell any two floats apart, so a rounding
        // difference between the faces shows up in the text.
        case LUA_TNUMBER: std::snprintf(text, sizeof(text), "%.9g", lua_tonumber(pState, index)); return text;
        case LUA_TSTRING: return std::string("'") + lua_tostring(pState, index) + "'";
        case LUA_TBOOLEAN: return lua_toboolean(pState, index) ? "true" : "false";
        case LUA_TLIGHTUSERDATA: return "handle " + std::to_string(uintptr_t(lua_topointer(pState, index)));
        default: return "nil";
        }
    }

    // Gives its results in the same notation as RunLua. The name must be one from kFunctions,
    // because the row found is used without a further check.
    std::vector<std::string> RunNative(const char* name, std::vector<QelX::AIVariable> arguments)
    {
        const ScriptAPIFunction* function = nullptr;
        for (uint32 i = 0; i < kCrates.GetFunctionCount(); ++i)
            if (std::string(kCrates.GetFunctionAt(i)->pName) == name)
                function = kCrates.GetFunctionAt(i);
        // Room for four results; the longest row, getPosition, writes three.
        QelX::AIVariable outputs[4];
        const int count = function->pNativeCallback(int(arguments.size()), arguments.data(), outputs);
        std::vector<std::string> values;
        char text[64];
        for (int i = 0; i < count; ++i)
            switch (outputs[i].iType)
            {
            case QelX::AIVariable::kTypeNumber: std::snprintf(text, sizeof(text), "%.9g", double(outputs[i].fNumber)), values.push_back(text); break;
            // A null string is written without quotes, which keeps it apart from the empty string,
            // written as ''.
            case QelX::AIVariable::kTypeString: values.push_back(outputs[i].pString ? std::string("'") + outputs[i].pString + "'" : "null"); break;
            case QelX::AIVariable::kTypeBoolean: values.push_back(outputs[i].iBoolean ? "true" : "false"); break;
            case QelX::AIVariable::kTypeHandle: values.push_back("handle " + std::to_string(outputs[i].iHandle)); break;
            default: values.push_back("nil"); break;
            }
        return values;
    }

    using Lines = std::vector<std::string>;

    // One call written for each face, with the results both must give.
    struct Case
    {
        // Both calls must mean the same thing, and an empty aExpected demands that neither returns
        // a value.
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        Lines aExpected;
    };

    // The cases share one oCrate and run in order, Lua before native, so a setter case prepares
    // the getter case after it. By then both faces have made the assignment, and the native one
    // was last.
    void ExpectBothFaces(const std::vector<Case>& cases)
    {
        for (const Case& test : cases)
        {
            EXPECT_EQ(RunLua(test.pLua), test.aExpected) << test.pLua;
            EXPECT_EQ(RunNative(test.pFunction, test.aNative), test.aExpected) << test.pLua;
        }
    }

    // Members are built in this order and destroyed in reverse; oChild must come before oCrate,
    // which takes its address. The pool's 256 bytes are what the overflow test counts on.
    lua_State* pState = lua_newstate(&Allocate, nullptr);
    ScriptHandleTable oHandles;
    ScriptNativeStringPool oPool{256};
    Crate oChild{"child", 0, 0, 0, nullptr};
    Crate oCrate{"box", 1.5f, 0.1f, -3.0f, &oChild};
    uint64 hCrate = 0;
    uint64 hScene = 0;
};

TEST_F(ScriptFunctionTest, BothFacesReadTheirArgumentsByTheSameRules)
{
    // Strings are read as numbers where a number is wanted, spaces around them allowed, while '2x'
    // and nil give 0. Zero is true, as in Lua, so invert(0) is false. For 1e12 the value saturates
    // at 4294967295, which nine digits show as 4.2949673e+09 on both faces.
    const std::vector<Case> cases = {
        {"crate.add(1, 2.5)", "add", {Number(1.0f), Number(2.5f)}, {"3.5"}},
        {"crate.add(' 2 ', '3')", "add", {Text(" 2 "), Text("3")}, {"5"}},
        {"crate.add('2x', nil)", "add", {Text("2x"), QelX::AIVariable()}, {"0"}},
        // An argument left out reads as nil on both faces, never past the plug-in's array.
        {"crate.add(1)", "add", {Number(1.0f)}, {"1"}},
        {"crate.setName(hCrate)", "setName", {Handle(hCrate)}, {}},
        {"crate.truncate(-4)", "truncate", {Number(-4.0f)}, {"0"}},
        {"crate.truncate(7.9)", "truncate", {Number(7.9f)}, {"7"}},
        {"crate.truncate(1e12)", "truncate", {Number(1e12f)}, {"4.2949673e+09"}},
        {"crate.negate(-7.9)", "negate", {Number(-7.9f)}, {"7"}},
        {"crate.invert(nil)", "invert", {QelX::AIVariable()}, {"true"}},
        {"crate.invert(0)", "invert", {Number(0.0f)}, {"false"}},
        {"crate.echo(0.5)", "echo", {Number(0.5f)}, {"'0.5'"}},
        {"crate.echo({})", "echo", {Boolean(true)}, {"''"}},
        {"crate.scale(3)", "scale", {Number(3.0f)}, {"3"}},
        {"crate.scale(3, 2)", "scale", {Number(3.0f), Number(2.0f)}, {"6"}},
        {"crate.count(0)", "count", {Number(0.0f)}, {"0", "0"}},
        {"crate.count(0, 1, nil, '2', 3)", "count", {Number(0.0f), Number(1.0f), QelX::AIVariable(), Text("2"), Number(3.0f)}, {"4", "4"}},
    };
    ExpectBothFaces(cases);
    // Floats reach scripts as their shortest decimal.
    EXPECT_EQ(RunLua("crate.add(0.1, 0) == 0.1"), Lines{"true"});
}

TEST_F(ScriptFunctionTest, AccessorsClampWhatTheySetAndGiveTheirOwnDefaultWithoutATarget)
{
    // Order matters, as each getter reads what the setter before it left: opacity 7 is clamped to
    // 1, and height -40 to -10. Layer's equal bounds do not clamp, so 13 reaches SetLayer and
    // becomes 5. Without a target the getter gives the third value of its range, 7 for Layer, or
    // else 0 or false. After NaN the height reads -10, so no NaN is stored.
    const std::vector<Case> cases = {
        {"crate.setOpacity(hCrate, 0.25)", "setOpacity", {Handle(hCrate), Number(0.25f)}, {}},
        {"crate.getOpacity(hCrate)", "getOpacity", {Handle(hCrate)}, {"0.25"}},
        {"crate.setOpacity(hCrate, 7)", "setOpacity", {Handle(hCrate), Number(7.0f)}, {}},
        {"crate.getOpacity(hCrate)", "getOpacity", {Handle(hCrate)}, {"1"}},
        {"crate.getOpacity(hScene)", "getOpacity", {Handle(hScene)}, {"1"}},
        {"crate.setHeight(hCrate, -40)", "setHeight", {Handle(hCrate), Text("-40")}, {}},
        {"crate.getHeight(hCrate)", "getHeight", {Handle(hCrate)}, {"-10"}},
        {"crate.getHeight(nil)", "getHeight", {QelX::AIVariable()}, {"0"}},
        {"crate.setLocked(hCrate, 1)", "setLocked", {Handle(hCrate), Number(1.0f)}, {}},
        {"crate.isLocked(hCrate)", "isLocked", {Handle(hCrate)}, {"true"}},
        {"crate.isLocked(hScene)", "isLocked", {Handle(hScene)}, {"false"}},
        {"crate.setLayer(hCrate, 13)", "setLayer", {Handle(hCrate), Number(13.0f)}, {}},
        {"crate.getLayer(hCrate)", "getLayer", {Handle(hCrate)}, {"5"}},
        {"crate.getLayer(hScene)", "getLayer", {Handle(hScene)}, {"7"}},
        {"crate.setHeight(hCrate, 0/0)", "setHeight", {Handle(hCrate), Number(std::nanf(""))}, {}},
        {"crate.getHeight(hCrate)", "getHeight", {Handle(hCrate)}, {"-10"}},
    };
    ExpectBothFaces(cases);
    // A setter without its target changes nothing.
    RunLua("crate.setOpacity(hScene, 0.5)");
    // The cases above left the opacity at 1, so a stored 0.5 would show here.
    EXPECT_EQ(oCrate.fOpacity, 1.0f);
}

// A row's description is checked against its function when the package is built.
TEST(ScriptAPIRowTest, ADescriptionMustFitItsFunction)
{
    // Settled by the compiler, so a wrong answer stops the build instead of failing a run. A
    // leading n, s, b or h must agree with the type, "..." with ScriptArguments, and a default
    // value with ScriptOptional.
    static_assert(ScriptRowCheck::Fits(&Add, "nSum", "nA, nB"));
    static_assert(ScriptRowCheck::Fits(&Count, "nCount, nSum", "n, ..."));
    static_assert(ScriptRowCheck::Fits(&Scale, "n", "n, nFactor = 1"));
    static_assert(ScriptRowCheck::Fits(&GetName, "", ""), "an empty text describes nothing");
    static_assert(!ScriptRowCheck::Fits(&Add, "nSum", "nA"), "one argument short");
    static_assert(!ScriptRowCheck::Fits(&Add, "nSum", "nA, bB"), "a boolean where the function takes a number");
    static_assert(!ScriptRowCheck::Fits(&GetPosition, "x, y", "hCrate"), "one result short");
    static_assert(!ScriptRowCheck::Fits(&SetName, "", "hCrate, nName"), "a number where the function takes a string");
    static_assert(!ScriptRowCheck::Fits(&Echo, "s", "hText"), "a handle where the function takes a string");
    static_assert(!ScriptRowCheck::Fits(&Count, "nCount, nSum", "n, s"), "a string where the function takes the rest");
}

TEST(ScriptNativeKeyTest, KeysArePinnedOrHashedFromTheFullName)
{
    // Keys written out as numbers must not change. For crate.add, Of agrees with Hash, and the
    // hash tells upper from lower case.
    static_assert(ScriptNativeKey::Of("log", "message") == 0x7347f97eu);
    static_assert(ScriptNativeKey::Of("application", "getDefaultUser") == 0x93fd7202u);
    static_assert(ScriptNativeKey::Of("crate", "add") == ScriptNativeKey::Hash("crate", "add"));
    static_assert(ScriptNativeKey::Hash("crate", "add") != ScriptNativeKey::Hash("crate", "adD"));
    // The row computes its key from its own package and function names.
    EXPECT_EQ(kFunctions[0].iNativeKey, ScriptNativeKey::Hash("crate", "add"));
}

TEST(ScriptValuesTest, IntegersFromNumbersTruncateAndSaturate)
{
    struct Case
    {
        float fValue;
        uint32 iUnsigned;
        int32 iSigned;
    };
    // Converting a float outside the integer's range is undefined in C++, so the bounds have to be
    // handled explicitly; NaN gives 0. 4294967040 is the largest float below 2^32: it fits
    // unsigned exactly but saturates when signed. The lowest int32 is written as -2147483647 - 1
    // because 2147483648 does not fit an int.
    for (const Case& test : {Case{7.9f, 7, 7}, Case{-7.9f, 0, -7}, Case{1e12f, 0xFFFFFFFFu, 2147483647}, Case{-1e12f, 0, -2147483647 - 1},
                             Case{std::nanf(""), 0, 0}, Case{4294967040.0f, 4294967040u, 2147483647},
                             // A script's 0xFFFFFFFF becomes exactly 2^32 as a float; 2^31 is one past the signed range.
                             Case{float(0xFFFFFFFFu), 0xFFFFFFFFu, 2147483647}, Case{2147483648.0f, 2147483648u, 2147483647},
                             Case{-2147483648.0f, 0, -2147483647 - 1}})
    {
        EXPECT_EQ(ScriptValues::ToUInt32(test.fValue), test.iUnsigned) << test.fValue;
        EXPECT_EQ(ScriptValues::ToInt32(test.fValue), test.iSigned) << test.fValue;
    }
}

// A plug-in's boolean is the lowest bit of its value byte, as everywhere else the engine reads one.
TEST_F(ScriptFunctionTest, ANativeBooleanIsTheLowestBitOfItsByte)
{
    for (const auto& [byte, inverted] : {std::pair<uint8, const char*>{0, "true"}, {1, "false"}, {2, "true"}, {3, "false"}, {0xFE, "true"}, {0xFF, "false"}})
    {
        QelX::AIVariable value = Boolean(false);
        // Overwrites only the value byte and keeps the boolean type. With 2 (binary 10) the lowest
        // bit is 0, so it reads as false and invert gives true, although the byte is not zero.
        value.iBoolean = byte;
        EXPECT_EQ(RunNative("invert", {value}), Lines{inverted}) << int(byte);
    }
}

TEST_F(ScriptFunctionTest, HandlesResolveByKindAndAnAbsentTargetGivesTheEmptyResult)
{
    // The handle getChild is about to create: the generation in the upper 32 bits and the next
    // position, counted from one, in the lower. It must be worked out before that call, which adds
    // the entry and raises the count.
    const std::string child = "handle " + std::to_string((uint64(oHandles.GetGeneration()) << 32) | (oHandles.GetCount() + 1));
    EXPECT_EQ(RunLua("crate.getName(hCrate)"), Lines{"'box'"});
    EXPECT_EQ(RunLua("crate.getPosition(hCrate)"), (Lines{"1.5", "0.1", "-3"}));
    EXPECT_EQ(RunLua("crate.getChild(hCrate)"), Lines{child});
    // The native face passes the float itself, and 0.1f has 0.100000001 as its nine digits. Lua
    // received the double nearest to the shortest decimal, so the same field reads 0.1 above.
    EXPECT_EQ(RunNative("getPosition", {Handle(hCrate)}), (Lines{"1.5", "0.100000001", "-3"}));
    EXPECT_EQ(RunNative("getName", {Handle(hCrate)}), Lines{"'box'"});

    // No target: a handle of another kind, 0, past the table, without its generation, or not a handle
    // at all.
    for (const char* absent : {"hScene", "nil", "1", "'x'"})
    {
        EXPECT_EQ(RunLua(std::string("crate.getName(") + absent + ")"), Lines{"''"}) << absent;
        // An absent target still gives as many results as the function declares, here three zeros.
        EXPECT_EQ(RunLua(std::string("crate.getPosition(") + absent + ")"), (Lines{"0", "0", "0"})) << absent;
        EXPECT_EQ(RunLua(std::string("crate.getChild(") + absent + ")"), Lines{"nil"}) << absent;
        EXPECT_EQ(RunLua(std::string("crate.hasParent(") + absent + ")"), Lines{"false"}) << absent;
    }
    for (const QelX::AIVariable& absent : {Handle(hScene), Handle(0), Handle(hCrate + 99), Handle(uint32(hCrate)), Number(float(hCrate))})
    {
        EXPECT_EQ(RunNative("getName", {absent}), Lines{"''"});
        EXPECT_EQ(RunNative("getChild", {absent}), Lines{"nil"});
    }
    EXPECT_EQ(RunLua("crate.hasParent(hCrate)"), Lines{"true"});

    EXPECT_EQ(RunLua("crate.setName(hCrate, 'crate')"), Lines{});
    EXPECT_EQ(oCrate.sName, "crate");
    // A number given for a string argument is turned into its text, so the name becomes "2".
    EXPECT_EQ(RunNative("setName", {Handle(hCrate), Number(2.0f)}), Lines{});
    EXPECT_EQ(oCrate.sName, "2");
    RunLua("crate.setName(hScene, 'never')");
    EXPECT_EQ(oCrate.sName, "2");
}

TEST_F(ScriptFunctionTest, AFullStringPoolGivesANullStringAndSaysSo)
{
    LogRecorder log;
    // Leaves 2 of the pool's 256 bytes, while "box" needs 4 with its terminator; the name
    // therefore comes back as null and the message reports both figures.
    ASSERT_NE(oPool.Allocate(254), nullptr);
    EXPECT_EQ(RunNative("getName", {Handle(hCrate)}), Lines{"null"});
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelX::AIVariable::StringPool overflow: 4 bytes requested, only 2 on 256 available"), 1u);
    // A number read as a string needs room too: without it the text is empty.
    EXPECT_EQ(RunNative("echo", {Number(1.0f)}), Lines{"''"});
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelX::AIVariable::StringPool overflow: 32 bytes requested"), 1u);
    // Makes the whole pool available again, so the same call that just gave an empty text now
    // succeeds.
    oPool.Reset();
    EXPECT_EQ(RunNative("echo", {Number(1.0f)}), Lines{"'1'"});
}
}
}
