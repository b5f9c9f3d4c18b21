/*
 * Calls the object package through both of its faces, Lua callbacks and native callbacks, and
 * expects the same answers. The fixture installs a current handle table and string pool, publishes
 * the package to a bare Lua state and makes three objects whose handles serve both faces. RunLua
 * and RunNative turn results into short texts, so one expected list fits either face. The
 * remaining tests check effects on the objects themselves: parents, flags, distances and the
 * references that plug-ins hold.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"

#include "Tests/EngineCore/HighLevel/Object/ObjectTestSupport.h"
#include "Tests/EngineCore/HighLevel/Scripting/NativeValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The Lua headers declare C functions; without this linkage the names would not match those of a
// Lua library built as C.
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
using namespace Testing;
const AIScriptAPI_Object& kPackage = AIScriptAPI_Object::GetInstance();

// Both faces of the package over one handle table: a crate inside a box, and a lone lamp.
class AIScriptAPI_ObjectTest : public ObjectTest
{
protected:
    // Order matters: the handle table and the pool become current before any callback can run, and
    // the objects exist before their handles are taken. The Lua state opens no standard libraries,
    // so test code sees just the object table and the three handle globals.
    void SetUp() override
    {
        ObjectTest::SetUp();
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
        pState = luaL_newstate();
        lua_newtable(pState);
        for (uint32 i = 0; i < kPackage.GetFunctionCount(); ++i)
        {
            // The function goes on top of the new table, and setfield stores it under its name and
            // pops it, leaving the table at -1 for the next round.
            lua_pushcfunction(pState, kPackage.GetFunctionAt(i)->pCallback);
            lua_setfield(pState, -2, kPackage.GetFunctionAt(i)->pName);
        }
        for (uint32 i = 0; i < kPackage.GetConstantCount(); ++i)
        {
            lua_pushnumber(pState, kPackage.GetConstantAt(i)->fValue);
            lua_setfield(pState, -2, kPackage.GetConstantAt(i)->pName);
        }
        lua_setglobal(pState, "object");
        // The second argument is the ID, which the tests meet again as the hash code 00000001; the
        // crate's gives 80000008.
        pBox = New(0, 1);
        pCrate = New(Object::kTypeCollider, 0x80000008);
        pLamp = New(Object::kTypeLight, 3);
        Attach(pBox, pCrate);
        for (auto [name, object] : {std::pair{"hBox", pBox}, std::pair{"hCrate", pCrate}, std::pair{"hLamp", pLamp}})
        {
            // A handle is a number, not an address. It travels in the pointer-sized value of a
            // light userdata, and RunLua turns it back the same way.
            lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(Handle(object))));
            lua_setglobal(pState, name);
        }
    }
    // Undoes SetUp from the Lua side inwards. The current table and pool are members of this
    // fixture, so both pointers are reset before the fixture goes, and the base class comes last.
    void TearDown() override
    {
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        ScriptNativeStringPool::SetCurrent(nullptr);
        ObjectTest::TearDown();
    }

    uint64 Handle(Object* object) { return oHandles.AddHandle(ScriptHandleTable::kKindObject, object); }

    // Makes results comparable as text. Handles are resolved to their targets, so two different
    // handles to one object read the same. Numbers lose their fraction here, so a test that cares
    // about it must read the object instead.
    std::string Describe(const QelX::AIVariable& value)
    {
        switch (value.iType)
        {
        case QelX::AIVariable::kTypeNumber: return std::to_string(int(value.fNumber));
        case QelX::AIVariable::kTypeString: return std::string("'") + value.pString + "'";
        case QelX::AIVariable::kTypeBoolean: return value.iBoolean ? "true" : "false";
        case QelX::AIVariable::kTypeHandle:
        {
            uint8 kind = 0;
            void* target = oHandles.GetEntry(value.iHandle, kind);
            // A handle that leads to none of the three objects still reads as a handle, which
            // keeps it apart from nil.
            return target == pBox ? "box" : target == pCrate ? "crate" : target == pLamp ? "lamp" : "handle";
        }
        default: return "nil";
        }
    }

    // `code`'s results as text, through the Lua face.
    std::vector<std::string> RunLua(const std::string& code)
    {
        // Results lie above this mark, so their number need not be known beforehand.
        const int top = lua_gettop(pState);
        EXPECT_EQ(luaL_dostring(pState, ("return " + code).c_str()), 0) << lua_tostring(pState, -1);
        std::vector<std::string> values;
        for (int i = top + 1; i <= lua_gettop(pState); ++i)
        {
            QelX::AIVariable value;
            // Asks lua_type for numbers and strings because lua_isnumber also accepts numeric
            // strings: the hash code '80000008' would turn into a number.
            if (lua_isboolean(pState, i))
                value.SetBooleanValue(lua_toboolean(pState, i));
            else if (lua_type(pState, i) == LUA_TNUMBER)
                value.SetNumberValue(float(lua_tonumber(pState, i)));
            else if (lua_type(pState, i) == LUA_TSTRING)
                value.SetStringValue(lua_tostring(pState, i));
            else if (lua_islightuserdata(pState, i))
                value.SetHandleValue(uintptr_t(lua_topointer(pState, i)));
            // The text is made while the result is still on the stack, since Lua guarantees the
            // memory of a string only that long.
            values.push_back(Describe(value));
        }
        lua_settop(pState, top);
        return values;
    }

    // Finds the function by name and calls its native callback. The callback returns how many
    // outputs it filled, so a setter gives an empty list.
    std::vector<std::string> RunNative(const char* name, std::vector<QelX::AIVariable> arguments)
    {
        for (uint32 i = 0; i < kPackage.GetFunctionCount(); ++i)
            if (std::string(kPackage.GetFunctionAt(i)->pName) == name)
            {
                // Room for four results; a function that returns more needs a larger array here.
                QelX::AIVariable outputs[4];
                const int count = kPackage.GetFunctionAt(i)->pNativeCallback(int(arguments.size()), arguments.data(), outputs);
                std::vector<std::string> values;
                for (int j = 0; j < count; ++j)
                    values.push_back(Describe(outputs[j]));
                return values;
            }
        // An unknown name fails the test instead of passing as a call without results.
        ADD_FAILURE() << name;
        return {};
    }

    // One call written twice, as Lua source and as a native name with arguments, with a single
    // expected result for both.
    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        std::vector<std::string> aExpected;
    };

    // Runs Lua first and then native, case by case on the same objects. Effects stay, so a setter
    // in the list shapes the answers of the cases after it.
    void ExpectBothFaces(const std::vector<Case>& cases)
    {
        for (const Case& test : cases)
        {
            EXPECT_EQ(RunLua(test.pLua), test.aExpected) << test.pLua;
            EXPECT_EQ(RunNative(test.pFunction, test.aNative), test.aExpected) << test.pLua;
        }
    }

    // Wraps the object's handle as a native argument.
    QelX::AIVariable H(Object* object) { return Testing::Handle(Handle(object)); }

    ScriptHandleTable oHandles;
    ScriptNativeStringPool oPool{256};
    lua_State* pState = nullptr;
    Object* pBox = nullptr;
    Object* pCrate = nullptr;
    Object* pLamp = nullptr;
};

TEST_F(AIScriptAPI_ObjectTest, IdentityAndKindAnswerAlikeOnBothFaces)
{
    // With this flag the lamp answers true for type 5 and for 0, which means any controller, but
    // false for type 6.
    pLamp->SetFlags(Object::kFlagHasSoundController, true);
    const QelX::AIVariable none;
    // The kind is a bit mask of which one match is enough: camera plus light gives 5, and the lamp
    // fits through its light bit. Mask 0 matches none of these objects. The box counts as a group
    // because it has a child. Hash codes are IDs as eight hexadecimal digits, with zeros for nil.
    // With one child, index -1 finds the crate and index 1 finds nothing.
    ExpectBothFaces({
        {"object.getHashCode ( hBox )", "getHashCode", {H(pBox)}, {"'00000001'"}},
        {"object.getHashCode ( hCrate )", "getHashCode", {H(pCrate)}, {"'80000008'"}},
        {"object.getHashCode ( nil )", "getHashCode", {none}, {"'00000000'"}},
        {"object.isEqualTo ( hCrate, object.getChildAt ( hBox, 0 ) )", "isEqualTo", {H(pCrate), H(pCrate)}, {"true"}},
        {"object.isEqualTo ( nil, nil )", "isEqualTo", {none, none}, {"true"}},
        {"object.isEqualTo ( hBox, hLamp )", "isEqualTo", {H(pBox), H(pLamp)}, {"false"}},
        {"object.isKindOf ( hCrate, object.kTypeDummy )", "isKindOf", {H(pCrate), Number(0)}, {"false"}},
        {"object.isKindOf ( hLamp, object.kTypeCamera + object.kTypeLight )", "isKindOf", {H(pLamp), Number(5)}, {"true"}},
        {"object.isKindOf ( hLamp, object.kTypeCollider )", "isKindOf", {H(pLamp), Number(128)}, {"false"}},
        {"object.isKindOf ( hLamp, object.kTypeDummy )", "isKindOf", {H(pLamp), Number(0)}, {"false"}},
        {"object.isKindOf ( object.getParent ( hBox ), 0 )", "isKindOf", {QelX::AIVariable(), Number(0)}, {"false"}},
        {"object.isKindOf ( hBox, object.kTypeGroup )", "isKindOf", {H(pBox), Number(2)}, {"true"}},
        {"object.hasController ( hLamp, object.kControllerTypeAny )", "hasController", {H(pLamp), Number(0)}, {"true"}},
        {"object.hasController ( hLamp, object.kControllerTypeSound )", "hasController", {H(pLamp), Number(5)}, {"true"}},
        {"object.hasController ( hLamp, 6 )", "hasController", {H(pLamp), Number(6)}, {"false"}},
        {"object.hasController ( nil, 0 )", "hasController", {none, Number(0)}, {"false"}},
        {"object.getModelName ( hBox )", "getModelName", {H(pBox)}, {"''"}},
        {"object.getChildCount ( hBox )", "getChildCount", {H(pBox)}, {"1"}},
        {"object.getChildCount ( hLamp )", "getChildCount", {H(pLamp)}, {"0"}},
        {"object.getChildAt ( hBox, -1 )", "getChildAt", {H(pBox), Number(-1)}, {"crate"}},
        {"object.getChildAt ( hBox, 1 )", "getChildAt", {H(pBox), Number(1)}, {"nil"}},
        {"object.getParent ( hCrate )", "getParent", {H(pCrate)}, {"box"}},
        {"object.getParent ( hBox )", "getParent", {H(pBox)}, {"nil"}},
    });
}

TEST_F(AIScriptAPI_ObjectTest, SetParentMovesAChildAndKeepsItsGlobalPlace)
{
    pBox->GetTransform().SetTranslation(Vector3(5.0f, 0.0f, 0.0f), kGlobalSpace);
    // Given relative to the box at x = 5, so the crate's global x is 5 + 1 = 6, the number that
    // both moves below must preserve.
    pCrate->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    RunLua("object.setParent ( hCrate, hLamp, true )");
    EXPECT_EQ(pCrate->GetParent(), pLamp);
    EXPECT_FALSE(pBox->HasType(Object::kTypeGroup)) << "a parent whose last child left is no longer a group";
    const Vector3 moved = pCrate->GetTransform().GetGlobalTranslation();
    EXPECT_FLOAT_EQ(moved.x, 6.0f);
    EXPECT_EQ(RunNative("getChildAt", {H(pLamp), Number(0)}), std::vector<std::string>{"crate"});
    // A nil parent detaches the crate; its global x is still 6 here, although the last argument is
    // false.
    RunNative("setParent", {H(pCrate), QelX::AIVariable(), Boolean(false)});
    EXPECT_EQ(pCrate->GetParent(), nullptr);
    EXPECT_FLOAT_EQ(pCrate->GetTransform().GetGlobalTranslation().x, 6.0f);
}

TEST_F(AIScriptAPI_ObjectTest, SetParentToADescendantChangesNothing)
{
    // The crate hangs below the box, so carrying this out would close a loop between the two. Both
    // parents must stay as they were.
    RunLua("object.setParent ( hBox, hCrate, false )");
    EXPECT_EQ(pCrate->GetParent(), pBox);
    EXPECT_EQ(pBox->GetParent(), nullptr);
    RunLua("object.setParent ( hCrate, hCrate, false )");
    EXPECT_EQ(pCrate->GetParent(), nullptr) << "a parent of itself only detaches";
}

TEST_F(AIScriptAPI_ObjectTest, VisibilityAndActivationBitsAnswerThroughAncestors)
{
    // The crate is visible by its own flag, so the false from isVisible further down comes from
    // the hidden box above it.
    pCrate->SetFlags(Object::kFlagVisible, true);
    // Parents do not count alike everywhere: hiding the box or barring it from reflection also
    // changes the crate's answer, but its occlusion setting does not, and refraction is never
    // touched. The setters return nothing, hence their empty lists.
    ExpectBothFaces({
        {"object.setVisible ( hBox, false )", "setVisible", {H(pBox), Boolean(false)}, {}},
        {"object.isVisible ( hCrate )", "isVisible", {H(pCrate)}, {"false"}},
        {"object.setCanBeOccluded ( hBox, false )", "setCanBeOccluded", {H(pBox), Boolean(false)}, {}},
        {"object.canBeOccluded ( hCrate )", "canBeOccluded", {H(pCrate)}, {"true"}},
        {"object.setCanBeReflected ( hBox, false )", "setCanBeReflected", {H(pBox), Boolean(false)}, {}},
        {"object.canBeReflected ( hCrate )", "canBeReflected", {H(pCrate)}, {"false"}},
        {"object.canBeRefracted ( hCrate )", "canBeRefracted", {H(pCrate)}, {"true"}},
        {"object.enableZoneActivation ( hLamp, true )", "enableZoneActivation", {H(pLamp), Boolean(true)}, {}},
        {"object.setReceivesCustomAIEventsWhenInactive ( hLamp, true )", "setReceivesCustomAIEventsWhenInactive", {H(pLamp), Boolean(true)}, {}},
        {"object.getReceivesCustomAIEventsWhenInactive ( hLamp )", "getReceivesCustomAIEventsWhenInactive", {H(pLamp)}, {"true"}},
        {"object.isActive ( hLamp )", "isActive", {H(pLamp)}, {"true"}},
        {"object.isVisible ( nil )", "isVisible", {QelX::AIVariable()}, {"false"}},
    });
    EXPECT_TRUE(pLamp->GetFlags() & Object::kFlagZoneActivation);
    // Called on the box, yet checked on the crate: with these arguments the flag reaches the
    // child.
    RunLua("object.forceInactive ( hBox, true, true )");
    EXPECT_TRUE(pCrate->GetFlags() & Object::kFlagForcedInactive);
    // The first threshold is the inner distance and the second the outer one, so 20 is read back
    // as the activation limit and 30, set through Lua, as the inner clipping limit.
    RunNative("setDistanceActivationThresholds", {H(pLamp), Number(10), Number(20)});
    RunLua("object.setDistanceClippingThresholds ( hLamp, 30, 40 )");
    RunLua("object.setDistanceClippingFadeTime ( hLamp, 2 )");
    EXPECT_EQ(pLamp->GetActivationOutDistance(), 20.0f);
    EXPECT_EQ(pLamp->GetClipInDistance(), 30.0f);
    EXPECT_EQ(pLamp->GetFadeTime(), 2.0f);
}

// A plug-in keeps the lamp past its handle through a token; the token dies with its last release.
TEST_F(AIScriptAPI_ObjectTest, ObjectReferencesAreTokensThatDieWhenReleased)
{
    // Filled in by the call below. The three callbacks are used by position: 0 makes a token from
    // a handle, 1 turns a token into a handle and 2 releases it.
    uint32 count = 0;
    const AIScriptAPI_Object::NativeOnly* callbacks = AIScriptAPI_Object::GetNativeOnly(count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(callbacks[0].iNativeKey, 0x4fa495a4u);
    // Later counts are compared with this one, so it does not matter how many references the lamp
    // already has.
    const uint32 references = pLamp->GetReferenceCount();
    QelX::AIVariable reference;
    const QelX::AIVariable lamp = H(pLamp);
    // Returns the number of outputs. The token it writes holds one reference to the lamp until it
    // is released.
    ASSERT_EQ(callbacks[0].pCallback(1, &lamp, &reference), 1);
    EXPECT_NE(reference.iHandle, uint64(uintptr_t(pLamp))) << "no address crosses to the plug-in";
    EXPECT_EQ(pLamp->GetReferenceCount(), references + 1);
    QelX::AIVariable handle;
    callbacks[1].pCallback(1, &reference, &handle);
    EXPECT_EQ(Describe(handle), "lamp");

    // Passes the lamp's address where a token belongs. It is not recognised, so the reference
    // count stays one above the start.
    const QelX::AIVariable forged = Testing::Handle(uintptr_t(pLamp));
    callbacks[2].pCallback(1, &forged, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references + 1);
    callbacks[2].pCallback(1, &reference, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references);
    callbacks[2].pCallback(1, &reference, nullptr);
    EXPECT_EQ(pLamp->GetReferenceCount(), references) << "a released token releases nothing";
    // The output still held the lamp from the earlier call, so reading nil shows that the callback
    // overwrites it for a dead token.
    callbacks[1].pCallback(1, &reference, &handle);
    EXPECT_EQ(Describe(handle), "nil");
    const QelX::AIVariable nothing;
    // Without an object there is nothing to refer to, and the callback reports zero outputs.
    EXPECT_EQ(callbacks[0].pCallback(1, &nothing, &reference), 0);
}
}
}
