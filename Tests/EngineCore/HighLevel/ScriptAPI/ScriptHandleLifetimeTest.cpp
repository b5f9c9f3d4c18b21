#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"

#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Lines = std::vector<std::string>;

// Handles kept within one call past their target's end: a started game whose main user may make
// and destroy other users, change scene and give cameras distortion meshes. The handle table is
// never cleared between the lines a test runs, as within one long call.
class ScriptHandleLifetimeTest : public ScriptPackageTest
{
protected:
    ScriptHandleLifetimeTest() : ScriptPackageTest(AIScriptAPI_Application::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
        StartUserGame(pGame, NewAIModel("UserAI", {}));
        for (const ScriptAPIPackage* package :
             {&AIScriptAPI_User::GetInstance(), &AIScriptAPI_Object::GetInstance(), &AIScriptAPI_Scene::GetInstance(), &AIScriptAPI_Camera::GetInstance()})
            BindPublicFunctions(pState, *package);
    }
    void TearDown() override
    {
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    // Statements, where RunLua takes an expression list.
    void Do(const char* code)
    {
        EXPECT_EQ(luaL_dostring(pState, code), 0) << lua_tostring(pState, -1);
        lua_settop(pState, 0);
    }
    uint64 HandleOf(const char* name)
    {
        lua_getglobal(pState, name);
        const uint64 handle = uint64(uintptr_t(lua_touserdata(pState, -1)));
        lua_pop(pState, 1);
        EXPECT_NE(handle, 0u) << name;
        return handle;
    }
    // The target of the handle the global `name` holds, as the table resolves it now.
    void* Target(const char* name, uint8 kind) { return oHandles.GetHandle(HandleOf(name), kind); }

    Quorin::Testing::TempFolder oRoot;
    Game* pGame = nullptr;
};

// The attack: a user destroyed, then read through the handle that named it.
TEST_F(ScriptHandleLifetimeTest, ADestroyedUserNamesNothing)
{
    Do("u = application.createUser ( )");
    ASSERT_NE(Target("u", ScriptHandleTable::kKindUser), nullptr);
    RunLua("application.destroyUser ( u )");
    EXPECT_EQ(Target("u", ScriptHandleTable::kKindUser), nullptr);
    EXPECT_EQ(RunLua("user.getID ( u )"), RunLua("user.getID ( nil )"));
    // Destroying it again reads nothing either, on both faces.
    RunLua("application.destroyUser ( u )");
    RunNative("destroyUser", {Testing::Handle(HandleOf("u"))});
    EXPECT_EQ(pGame->GetPlayerCount(), 1u);
}

// A scene the user left is emptied by the frame's release of queued scenes: its objects end.
TEST_F(ScriptHandleLifetimeTest, TheObjectsOfAReleasedSceneNameNothing)
{
    Do("application.setCurrentUserScene ( 'Level' ) o = application.getCurrentUserSceneTaggedObject ( 'Crate' )");
    ASSERT_NE(Target("o", ScriptHandleTable::kKindObject), nullptr);
    RunLua("application.setCurrentUserScene ( 'Elsewhere' )");
    pGame->ReleaseQueuedScenes();
    EXPECT_EQ(Target("o", ScriptHandleTable::kKindObject), nullptr);
    EXPECT_EQ(RunLua("object.getScene ( o )"), Lines{"nil"});
}

// A scene that ends takes its objects, and they the resources they held last.
TEST_F(ScriptHandleLifetimeTest, AnEndedSceneItsObjectsAndTheirResourcesNameNothing)
{
    Scene* scene = pKernel->GetSceneFactory()->CreateScene("Gone");
    ASSERT_NE(scene, nullptr);
    Object* camera = Factory()->CreateObject(Object::kTypeCamera, 0);
    ASSERT_TRUE(scene->AddObject(camera));
    camera->Release();
    lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindScene, scene))));
    lua_setglobal(pState, "s");
    SetGlobal("c", camera);
    Do("m = camera.createDistortionMesh ( c ) n = camera.createDistortionMesh ( c )");
    EXPECT_EQ(Target("m", ScriptHandleTable::kKindMesh), nullptr) << "the camera let go of it for the second";
    ASSERT_NE(Target("n", ScriptHandleTable::kKindMesh), nullptr);
    EXPECT_EQ(RunLua("scene.getName ( s ), scene.getName ( object.getScene ( c ) )"), (Lines{"'Gone'", "'Gone'"}));
    scene->Release();
    EXPECT_EQ(Target("s", ScriptHandleTable::kKindScene), nullptr);
    EXPECT_EQ(Target("c", ScriptHandleTable::kKindObject), nullptr);
    EXPECT_EQ(Target("n", ScriptHandleTable::kKindMesh), nullptr);
    EXPECT_EQ(RunLua("scene.getName ( s ), object.getScene ( c )"), (Lines{"''", "nil"}));
}
}
}
