/*
 * Runs the scene functions of the script API through Lua and through native calls against one
 * prepared world, and compares the results as lists of strings. SetUp starts the game, makes the
 * fixture's handle table and string pool current, and then builds the scenes and objects and
 * publishes their handles as Lua globals. The native face gets its handles as arguments instead,
 * with S making the one for a scene. Tests mostly describe cases as data and leave the running on
 * both faces to the Expect helpers.
 */
#pragma once

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"

#include "Tests/Support/DynamicsTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Both faces over a started game whose scene "Arena" holds a plain object (ID 1), a crate tagged
// "Crate" (ID 2) and a 2 m collider box centred 10 m down the x axis (ID 3, surface 7).
class ScenePackageTest : public ScriptPackageTest
{
protected:
    ScenePackageTest() : ScriptPackageTest(AIScriptAPI_Scene::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        ASSERT_TRUE(pGame->Start());
        pKernel->SetCurrentGame(pGame);
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
        pScene = NewScene("Arena");
        pGame->AddReferencedScene("Arena", 0);
        pPlain = New(0, 1);
        pCrate = New(0, 2);
        pWall = New(Object::kTypeShape | Object::kTypeCollider, 3);
        Place(pWall, Vector3(10.0f, 0.0f, 0.0f));
        // A fatal assertion inside the helper would only leave the helper; the wrapper makes it
        // end SetUp too. The callback lets the helper create its resources through this fixture.
        ASSERT_NO_FATAL_FAILURE(DressCollider(*pWall, "Wall", {ColliderPart::Box(Vector3(2.0f, 2.0f, 2.0f), 7)},
                                              [this](uint32 type, const char* name) { return NewResource(type, name); }));
        for (Object* object : {pPlain, pCrate, pWall})
            ASSERT_TRUE(pScene->AddObjectInternal(object, false));
        ASSERT_TRUE(pScene->SetObjectTag("Crate", 2));
        // A second scene that is not added to the game's referenced scenes.
        pOther = NewScene("Elsewhere");
        SetSceneGlobal("hScene", pScene);
        SetSceneGlobal("hOther", pOther);
        SetGlobal("hPlain", pPlain);
        SetGlobal("hCrate", pCrate);
        SetGlobal("hWall", pWall);
        BindDeprecatedFunctions();
    }

    void TearDown() override
    {
        // The kernel must let go of the game before the base class takes things down.
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    QelX::AIVariable S(Scene* scene) { return Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, scene)); }
    void SetSceneGlobal(const char* name, Scene* scene)
    {
        // The pointer value is the handle number itself, not the address of the scene, so it must
        // not be dereferenced.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindScene, scene))));
        lua_setglobal(pState, name);
    }

    // Turns a pointer into a stable word for comparing results. The pointer is compared but never
    // followed, so it need not belong to an object; what is neither a fixture object nor in aMade
    // becomes "handle".
    std::string NameOf(const void* target) const override
    {
        if (target == pPlain)
            return "plain";
        if (target == pCrate)
            return "crate";
        if (target == pWall)
            return "wall";
        const Object* object = static_cast<const Object*>(target);
        for (const Object* known : aMade)
            if (known == object)
                return "made";
        return "handle";
    }

    // Numbers as a native face reads them.
    static std::vector<QelX::AIVariable> Numbers(QelX::AIVariable first, std::initializer_list<float> numbers)
    {
        std::vector<QelX::AIVariable> values{first};
        for (float number : numbers)
            values.push_back(Number(number));
        return values;
    }

    // A setter then its getter on one face; the getter's results.
    std::vector<std::string> SetThenGet(bool native, const char* setter, const char* getter, const std::vector<float>& numbers)
    {
        if (native)
        {
            std::vector<QelX::AIVariable> arguments{S(pScene)};
            for (float number : numbers)
                arguments.push_back(Number(number));
            RunNative(setter, arguments);
            return RunNative(getter, {S(pScene)});
        }
        // Builds the call as text: the numbers 0.5 and 1 give " ( hScene, 0.500000, 1.000000".
        // std::to_string keeps six decimals, so smaller fractions do not reach the Lua face.
        std::string lua = std::string("scene.") + setter + " ( hScene";
        for (float number : numbers)
            lua += ", " + std::to_string(number);
        // A setter without a result counts as nil here, and "or 0" turns that into a value.
        RunLua(lua + " ) or 0");
        return RunLua(std::string("scene.") + getter + " ( hScene )");
    }

    struct SetCase
    {
        const char* pSetter;
        const char* pGetter;
        std::vector<float> aNumbers;
        std::vector<std::string> aExpected;
    };

    void ExpectSetThenGet(const std::vector<SetCase>& cases)
    {
        // Lua goes first, then native, on the same scene, so what one case sets is still there for
        // the next.
        for (bool native : {false, true})
            for (const SetCase& test : cases)
                EXPECT_EQ(SetThenGet(native, test.pSetter, test.pGetter, test.aNumbers), test.aExpected)
                    << test.pSetter << (native ? " (native)" : " (Lua)") << " " << (test.aNumbers.empty() ? 0.0f : test.aNumbers[0]);
    }

    // Getters on a handle that designates nothing, on both faces.
    void ExpectAbsentScene(const std::vector<std::pair<const char*, std::vector<std::string>>>& getters)
    {
        for (const auto& [getter, expected] : getters)
        {
            // Lua passes the handle of an object where a scene is expected; the native face passes
            // a plain number.
            EXPECT_EQ(RunLua(std::string("scene.") + getter + " ( hPlain )"), expected) << getter;
            EXPECT_EQ(RunNative(getter, {Number(1)}), expected) << getter << " (native)";
        }
    }

    Game* pGame = nullptr;
    Scene* pScene = nullptr;
    Scene* pOther = nullptr;
    Object* pPlain = nullptr;
    Object* pCrate = nullptr;
    Object* pWall = nullptr;
    // Filled by tests with objects that NameOf should report as "made"; the list does not own
    // them.
    std::vector<const Object*> aMade;
};
}
