/*
 * Checks the script functions that read and change the current game, its users and its current
 * user, running most of them both as Lua text and through their native callbacks and expecting the
 * same answer from each. The fixture starts a game with one user; the tests then take the game
 * away, create and destroy users, write AI variables, switch cameras and scenes, and measure, save
 * and preload views. Results are compared as text, with strings in quotes and handles under the
 * names NameOf gives them. What a call acts on follows from the kernel's current game, so several
 * tests swap that game before they call.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
const ScriptAPIPackage& kUsersPackage = AIScriptAPI_Application::GetInstance();

// Both faces of the game, user and current-user functions over a started game on disk: its main user
// runs "UserAI" (a number, a string and a state) with a main object and a camera, the game
// references the scene "Level" (a crate tagged "Crate") and the user is in no scene yet.
class AIScriptAPI_ApplicationUsersTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ApplicationUsersTest() : ScriptPackageTest(kUsersPackage) {}

    // The order matters: the base class comes first, the root path is set before a scene can be
    // read, the model has its variable before the game starts with it, and the user can be fetched
    // only once the game has started. A failed ASSERT here makes gtest skip the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        // The game file is served from memory; the scenes are read from the root folder.
        pGame = NewGame();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        // The name "Level" stands for this path: the game puts "Scenes/" before the last part of a
        // scene name and ".scn" after it, as "Deep/Cave" below is read from Deep/Scenes/Cave.scn.
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));

        pGame->SetName("Racer");
        // Only "label" is added here. The number "score", which the tests expect to start at 5,
        // comes with the support helpers.
        AIModel* model = NewAIModel("UserAI", {});
        AIVariableTemplate label;
        label.oValue.SetStringValue("start");
        ASSERT_TRUE(model->AddVariable("label", label));
        StartUserGame(pGame, model);
        pUser = pGame->GetPlayer(0);
        ASSERT_NE(pUser, nullptr);

        // The camera is a valid choice of active camera; the light is an equally valid object of
        // the wrong type, so refusing it shows that the type is checked and not just the handle.
        pSpare = New(Object::kTypeCamera, 20);
        pLamp = New(Object::kTypeLight, 21);
        // Lua text can't hold a pointer, so it names the objects through these globals, while
        // native calls pass H(pSpare) for the same object.
        SetGlobal("hSpare", pSpare);
        SetGlobal("hLamp", pLamp);
        // The viewport test calls saveCurrentUserScreen and removeCurrentUserEnvironmentVariable
        // from Lua, and these retired names need this binding.
        BindDeprecatedFunctions();
    }

    // The kernel lets go of the game before the base class cleans up, so it is not left pointing
    // at a game whose test is over.
    void TearDown() override
    {
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    // Turns the target of a returned handle into the text that the expected results use. An object
    // without a name here reads as "handle", which is how a third user shows up.
    std::string NameOf(const void* target) const override
    {
        if (target == pUser)
            return "user 0";
        // Asked of the game on each call instead of being kept in a field, since user 1 is
        // created, destroyed and created again within one test.
        if (pGame && target == pGame->GetPlayer(1))
            return "user 1";
        // The game finds its referenced scenes by the CRC-32 of their name, so the name is hashed
        // before the lookup.
        if (target == pGame->GetReferencedScene(Crc32::ComputeString("Level", 0)))
            return "level";
        if (target == pUser->GetDefaultCamera())
            return "main camera";
        if (target == pUser->GetMainObject())
            return "main object";
        if (target == pSpare)
            return "spare camera";
        // The user starts without a scene and loses it again after a change to an unknown one, so
        // the crate is looked for only while there is a scene.
        const Scene* scene = pUser->GetScene();
        if (scene && target == scene->FindTaggedObject("Crate"))
            return "crate";
        return "handle";
    }

    // What the users and the current user's functions give when there is no current user.
    void ExpectNoCurrentUser()
    {
        // A row holds the Lua text, the native name, the native inputs and the expected results.
        // An empty last list means that the function returns nothing at all, which differs from
        // returning nil. The aspect ratio is 1 although width and height are 0, so a script that
        // divides by it is not handed a zero.
        ExpectBothFaces({
            {"application.getUserCount ( )", "getUserCount", {}, {"0"}},
            {"application.getUserAt ( 0 )", "getUserAt", {Number(0)}, {"nil"}},
            {"application.getDefaultUser ( )", "getDefaultUser", {}, {"nil"}},
            {"application.getCurrentUserScene ( )", "getCurrentUserScene", {}, {"nil"}},
            {"application.getCurrentUserSceneName ( )", "getCurrentUserSceneName", {}, {"''"}},
            {"application.setCurrentUserScene ( 'Level' )", "setCurrentUserScene", {Text("Level")}, {"false"}},
            {"application.getCurrentUserSceneTaggedObject ( 'Crate' )", "getCurrentUserSceneTaggedObject", {Text("Crate")}, {"nil"}},
            {"application.getCurrentUserAIVariable ( 'UserAI', 'score' )", "getCurrentUserAIVariable", {Text("UserAI"), Text("score")}, {"nil"}},
            {"application.setCurrentUserAIVariable ( 'UserAI', 'score', 1 )", "setCurrentUserAIVariable", {Text("UserAI"), Text("score"), Number(1)}, {"false"}},
            {"application.getCurrentUserAIState ( 'UserAI' )", "getCurrentUserAIState", {Text("UserAI")}, {"''"}},
            {"application.getCurrentUserMainCamera ( )", "getCurrentUserMainCamera", {}, {"nil"}},
            {"application.getCurrentUserActiveCamera ( )", "getCurrentUserActiveCamera", {}, {"nil"}},
            {"application.setCurrentUserActiveCamera ( hSpare )", "setCurrentUserActiveCamera", {H(pSpare)}, {}},
            {"application.resetCurrentUserActiveCamera ( )", "resetCurrentUserActiveCamera", {}, {}},
            {"application.getCurrentUserViewportAspectRatio ( )", "getCurrentUserViewportAspectRatio", {}, {"1"}},
            {"application.getCurrentUserViewportWidth ( )", "getCurrentUserViewportWidth", {}, {"0"}},
            {"application.getCurrentUserViewportHeight ( )", "getCurrentUserViewportHeight", {}, {"0"}},
        });
        EXPECT_EQ(RunLua("application.getCurrentUser ( )"), std::vector<std::string>{"nil"});
        EXPECT_EQ(RunLua("application.getCurrentUserMainObject ( )"), std::vector<std::string>{"nil"});
    }

    // Enters the user in the handle table under the user kind, as native calls take handles and
    // not pointers. The kind counts: destroyUser ignores a handle entered for a camera.
    QelX::AIVariable UserHandle(GamePlayer* user) { return Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindUser, user)); }

    Quorin::Testing::TempFolder oRoot;
    // This class releases none of these pointers. SetUp fills them again for each test, because
    // gtest builds a new fixture object every time.
    Game* pGame = nullptr;
    GamePlayer* pUser = nullptr;
    Object* pSpare = nullptr;
    Object* pLamp = nullptr;
};

TEST_F(AIScriptAPI_ApplicationUsersTest, WithoutAGameEveryFunctionGivesItsEmptyResult)
{
    // SetUp has already made a game current, so it has to be taken away first. The camera behind
    // hSpare still exists, so the camera call in ExpectNoCurrentUser fails for want of a user and
    // not because of its handle.
    pKernel->SetCurrentGame(nullptr);
    // A value-initialised variable is the native counterpart of Lua's nil.
    const QelX::AIVariable none{};
    ExpectBothFaces({
        {"application.getName ( )", "getName", {}, {"''"}},
        {"application.getUniqueIdentifier ( )", "getUniqueIdentifier", {}, {"''"}},
        {"application.getPackDirectory ( )", "getPackDirectory", {}, {"''"}},
        {"application.flushAIEvents ( )", "flushAIEvents", {}, {}},
        {"application.getUser ( 0 )", "getUser", {Number(0)}, {"nil"}},
        {"application.createUser ( )", "createUser", {}, {"nil"}},
        {"application.destroyUser ( nil )", "destroyUser", {none}, {}},
        {"application.saveCurrentUserViewportToTexture ( 'Shot.jpg', 8, 8 )", "saveCurrentUserViewportToTexture", {Text("Shot.jpg"), Number(8), Number(8)}, {"false"}},
        {"application.isPluginRegistered ( 'Signed' )", "isPluginRegistered", {Text("Signed")}, {"false"}},
    });
    ExpectNoCurrentUser();
}

// A game that has not started has no user: the current user's functions give their empty results,
// and bad handles name nothing.
TEST_F(AIScriptAPI_ApplicationUsersTest, WithoutAUserOrWithBadHandlesTheFunctionsGiveTheirEmptyResults)
{
    // Read from the root folder, where the game files now are.
    oRoot.Write("Games/Bare.gam", GameFiles::Bytes(Tools::GameDescription()));
    // The factory finds the game by name, here "Bare" for the file Games/Bare.gam under the root
    // folder.
    Game* bare = pKernel->GetGameFactory()->GetGame("Bare");
    ASSERT_NE(bare, nullptr);
    // This game did not come from NewGame, so it is added by hand to the games the base fixture
    // keeps.
    aGames.push_back(bare);
    // The game is current but was never started, so it can give its name while everything that
    // needs a user comes back empty.
    pKernel->SetCurrentGame(bare);
    const QelX::AIVariable none{};
    ExpectBothFaces({
        {"application.getName ( )", "getName", {}, {"'Bare'"}},
        // Bad handles: nil, 0, past the table, another kind.
        {"application.destroyUser ( nil )", "destroyUser", {none}, {}},
        {"application.destroyUser ( hSpare )", "destroyUser", {H(pSpare)}, {}},
        {"application.setCurrentUserActiveCamera ( nil )", "setCurrentUserActiveCamera", {Testing::Handle(0)}, {}},
        {"application.setCurrentUserActiveCamera ( 7 )", "setCurrentUserActiveCamera", {Testing::Handle(1000)}, {}},
    });
    ExpectNoCurrentUser();
    // This user belongs to the other game, so none of the calls above may have reached it.
    EXPECT_EQ(pUser->GetActiveCamera(), nullptr);
    // The started game keeps its user through all of it.
    EXPECT_EQ(pGame->GetPlayerCount(), 1u);
    // The same bad handles are tried again with a game that does have a user. Now the call can't
    // stop at the missing user, so it is the handle lookup itself that must leave the camera
    // unset.
    pKernel->SetCurrentGame(pGame);
    RunNative("setCurrentUserActiveCamera", {Testing::Handle(1000)});
    RunLua("application.setCurrentUserActiveCamera ( nil )");
    EXPECT_EQ(pUser->GetActiveCamera(), nullptr);
}

TEST_F(AIScriptAPI_ApplicationUsersTest, TheGameAndItsUsersAnswerAlikeOnBothFaces)
{
    // The expected folder is this path without its last part and with forward slashes:
    // C:\Games\Racer\racer.stk gives C:/Games/Racer.
    pGame->SetPackFilePath("C:\\Games\\Racer\\racer.stk");
    // The MD5 digest of "0", the decimal text of the game's identifier.
    ASSERT_EQ(pGame->GetGameIdentifier(), 0u);
    const QelX::AIVariable none{};
    // The user number is cut to a whole number, not rounded: 0.9 finds user 0, whereas rounding to
    // 1 would give nil, since the only user is 0. The active camera reads as the main camera
    // because no other has been set.
    ExpectBothFaces({
        {"application.getName ( )", "getName", {}, {"'Racer'"}},
        {"application.getUniqueIdentifier ( )", "getUniqueIdentifier", {}, {"'cfcd208495d565ef66e7dff9f98764da'"}},
        {"application.getPackDirectory ( )", "getPackDirectory", {}, {"'C:/Games/Racer'"}},
        {"application.getUserCount ( )", "getUserCount", {}, {"1"}},
        {"application.getUserAt ( 0 )", "getUserAt", {Number(0)}, {"user 0"}},
        {"application.getUserAt ( 1 )", "getUserAt", {Number(1)}, {"nil"}},
        {"application.getUser ( 0.9 )", "getUser", {Number(0.9f)}, {"user 0"}},
        {"application.getUser ( 5 )", "getUser", {Number(5)}, {"nil"}},
        {"application.getDefaultUser ( )", "getDefaultUser", {}, {"user 0"}},
        {"application.getCurrentUserMainCamera ( )", "getCurrentUserMainCamera", {}, {"main camera"}},
        {"application.getCurrentUserActiveCamera ( )", "getCurrentUserActiveCamera", {}, {"main camera"}},
        // Not a scene the user is in yet.
        {"application.getCurrentUserScene ( )", "getCurrentUserScene", {}, {"nil"}},
        {"application.getCurrentUserSceneName ( )", "getCurrentUserSceneName", {}, {"''"}},
        {"application.getCurrentUserSceneTaggedObject ( 'Crate' )", "getCurrentUserSceneTaggedObject", {Text("Crate")}, {"nil"}},
        {"application.isPluginRegistered ( 'Signed' )", "isPluginRegistered", {Text("Signed")}, {"false"}},
        {"application.destroyUser ( nil )", "destroyUser", {none}, {}},
    });
    EXPECT_EQ(RunLua("application.getCurrentUser ( )"), std::vector<std::string>{"user 0"});
    EXPECT_EQ(RunLua("application.getCurrentUserMainObject ( )"), std::vector<std::string>{"main object"});
    // A pack path without a folder is in the current one.
    pGame->SetPackFilePath("racer.stk");
    EXPECT_EQ(RunNative("getPackDirectory", {}), std::vector<std::string>{"'.'"});
}

// A new user gets the highest free ID that is not above the user count. With one user the count is
// 1 and ID 1 is free, and the later calls show what happens once there is a gap.
TEST_F(AIScriptAPI_ApplicationUsersTest, UsersAreCreatedAtTheHighestFreeIDAndOnlyOthersAreDestroyed)
{
    // Positions run from 0 to the count less one, so with a single user this asks for position 0.
    EXPECT_EQ(RunLua("application.getUserAt ( application.getUserCount ( ) - 1 )"), std::vector<std::string>{"user 0"});
    ASSERT_EQ(RunNative("createUser", {}), std::vector<std::string>{"user 1"});
    // IDs 0 and 1: the count, 2, is free.
    ASSERT_EQ(RunLua("application.createUser ( )"), std::vector<std::string>{"handle"});
    // The Lua result reads only "handle", as NameOf has no name for a third user, so the ID is
    // confirmed on the game itself.
    ASSERT_NE(pGame->GetPlayer(2), nullptr);
    // The current user stays.
    RunNative("destroyUser", {UserHandle(pUser)});
    // The refusal must hold for a handle that Lua got from the package as well as for one the test
    // entered itself.
    RunLua("application.destroyUser ( application.getCurrentUser ( ) )");
    EXPECT_EQ(pGame->GetPlayerCount(), 3u);
    // A remote user stays.
    pGame->GetPlayer(2)->SetLocal(false);
    // User 2 is not the current user, so being marked as not local is the one thing that keeps it
    // here.
    RunLua("application.destroyUser ( application.getUser ( 2 ) )");
    EXPECT_EQ(pGame->GetPlayerCount(), 3u);
    // User 1 is both local and not current, so this call does remove it and leaves users 0 and 2.
    RunNative("destroyUser", {UserHandle(pGame->GetPlayer(1))});
    EXPECT_EQ(pGame->GetPlayer(1), nullptr);
    // IDs 0 and 2, count 2: 2 is taken, 1 is free.
    EXPECT_EQ(RunNative("createUser", {}), std::vector<std::string>{"user 1"});
    // A handle of another kind names no user.
    RunNative("destroyUser", {H(pSpare)});
    // Creating user 1 again brought the count from 2 back to 3, and the camera handle must not
    // have lowered it.
    EXPECT_EQ(pGame->GetPlayerCount(), 3u);
}

TEST_F(AIScriptAPI_ApplicationUsersTest, TheCurrentUsersAIVariablesAndStateAnswerAlikeOnBothFaces)
{
    // No current state yet.
    EXPECT_EQ(RunNative("getCurrentUserAIState", {Text("UserAI")}), std::vector<std::string>{"''"});
    // The user's AI has no state until it is put in one, and the "Idle" set on its first instance
    // is what getCurrentUserAIState must report below.
    ASSERT_TRUE(pUser->GetAIController()->GetInstanceAt(0)->ChangeState("Idle"));
    // Both writes in these rows must fail, so running them on both faces leaves the score at 5. A
    // boolean does not fit a number, and writing a missing variable does not create it. "UserA" is
    // only the start of the model's name and must not match.
    ExpectBothFaces({
        {"application.getCurrentUserAIVariable ( 'UserAI', 'score' )", "getCurrentUserAIVariable", {Text("UserAI"), Text("score")}, {"5"}},
        {"application.getCurrentUserAIVariable ( 'UserAI', 'label' )", "getCurrentUserAIVariable", {Text("UserAI"), Text("label")}, {"'start'"}},
        {"application.getCurrentUserAIVariable ( 'UserAI', 'missing' )", "getCurrentUserAIVariable", {Text("UserAI"), Text("missing")}, {"nil"}},
        {"application.getCurrentUserAIVariable ( 'UserA', 'score' )", "getCurrentUserAIVariable", {Text("UserA"), Text("score")}, {"nil"}},
        {"application.setCurrentUserAIVariable ( 'UserAI', 'score', true )", "setCurrentUserAIVariable", {Text("UserAI"), Text("score"), Boolean(true)}, {"false"}},
        {"application.setCurrentUserAIVariable ( 'UserAI', 'missing', 1 )", "setCurrentUserAIVariable", {Text("UserAI"), Text("missing"), Number(1)}, {"false"}},
        {"application.getCurrentUserAIState ( 'UserAI' )", "getCurrentUserAIState", {Text("UserAI")}, {"'Idle'"}},
        {"application.getCurrentUserAIState ( 'Other' )", "getCurrentUserAIState", {Text("Other")}, {"''"}},
    });
    // Writes that succeed are made on one face and read back on the other, which shows that both
    // work on the same variable.
    EXPECT_EQ(RunLua("application.setCurrentUserAIVariable ( 'UserAI', 'score', 8 )"), std::vector<std::string>{"true"});
    EXPECT_EQ(RunNative("getCurrentUserAIVariable", {Text("UserAI"), Text("score")}), std::vector<std::string>{"8"});
    // A number as text fits a number; a number fits a string as its text.
    EXPECT_EQ(RunNative("setCurrentUserAIVariable", {Text("UserAI"), Text("score"), Text(" 9 ")}), std::vector<std::string>{"true"});
    EXPECT_EQ(RunNative("setCurrentUserAIVariable", {Text("UserAI"), Text("label"), Number(0.5f)}), std::vector<std::string>{"true"});
    // Each variable keeps its own type after the mixed writes: the text " 9 " reads back as the
    // number 9 without quotes, and the number 0.5 as the quoted text '0.5'.
    EXPECT_EQ(RunLua("application.getCurrentUserAIVariable ( 'UserAI', 'score' )"), std::vector<std::string>{"9"});
    EXPECT_EQ(RunLua("application.getCurrentUserAIVariable ( 'UserAI', 'label' )"), std::vector<std::string>{"'0.5'"});
}

TEST_F(AIScriptAPI_ApplicationUsersTest, OnlyACameraBecomesTheActiveCameraUntilReset)
{
    // The handle is good but names a light, so the active camera stays unset.
    RunLua("application.setCurrentUserActiveCamera ( hLamp )");
    EXPECT_EQ(pUser->GetActiveCamera(), nullptr);
    // A plain number is not a handle, even if its value might match one in the table.
    RunNative("setCurrentUserActiveCamera", {Number(1)});
    EXPECT_EQ(pUser->GetActiveCamera(), nullptr);
    RunNative("setCurrentUserActiveCamera", {H(pSpare)});
    EXPECT_EQ(RunLua("application.getCurrentUserActiveCamera ( )"), std::vector<std::string>{"spare camera"});
    // Choosing another active camera leaves the main camera as it was.
    EXPECT_EQ(RunNative("getCurrentUserMainCamera", {}), std::vector<std::string>{"main camera"});
    RunLua("application.resetCurrentUserActiveCamera ( )");
    // After a reset the user holds no active camera, and the script function answers with the main
    // camera instead. The last line of this test looks at the user directly and finds null for the
    // same state.
    EXPECT_EQ(RunNative("getCurrentUserActiveCamera", {}), std::vector<std::string>{"main camera"});
    RunLua("application.setCurrentUserActiveCamera ( hSpare )");
    RunNative("resetCurrentUserActiveCamera", {});
    EXPECT_EQ(pUser->GetActiveCamera(), nullptr);
}

TEST_F(AIScriptAPI_ApplicationUsersTest, TheCurrentUserChangesSceneOnBothFaces)
{
    // Both passes use the same user. The first ends with the user in no scene, so entering "Level"
    // is a real change again in the second and writes its log line again.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "lua");
        // Makes the same call on the chosen face, so the steps below are written once for both.
        const auto Set = [&](const char* name) {
            return native ? RunNative("setCurrentUserScene", {Text(name)}) : RunLua(std::string("application.setCurrentUserScene ( '") + name + "' )");
        };
        // A recorder is made for each pass because the counts of 1 below cover that pass alone.
        LogRecorder log;
        EXPECT_EQ(Set("Level"), std::vector<std::string>{"true"});
        EXPECT_EQ(LogRecorder::CountBeginningWith("Changing current user scene to : 'Level'"), 1u);
        EXPECT_EQ(RunLua("application.getCurrentUserScene ( )"), std::vector<std::string>{"level"});
        EXPECT_EQ(RunNative("getCurrentUserSceneName", {}), std::vector<std::string>{"'Level'"});
        EXPECT_EQ(RunNative("getCurrentUserSceneTaggedObject", {Text("Crate")}), std::vector<std::string>{"crate"});
        // Tags are case-sensitive: the crate is tagged "Crate", so "crate" finds nothing.
        EXPECT_EQ(RunLua("application.getCurrentUserSceneTaggedObject ( 'crate' )"), std::vector<std::string>{"nil"});
        // Into the scene the user is in: true, no change, no line.
        EXPECT_EQ(Set("Level"), std::vector<std::string>{"true"});
        EXPECT_EQ(LogRecorder::CountBeginningWith("Changing current user scene to"), 1u);
        // A plain name the game does not hold: the user is left without a scene.
        EXPECT_EQ(Set("Elsewhere"), std::vector<std::string>{"false"});
        EXPECT_EQ(pUser->GetScene(), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Changing current user scene to : 'Elsewhere'"), 1u);
        // Nowhere into nowhere is no change.
        EXPECT_EQ(Set("Elsewhere"), std::vector<std::string>{"true"});
        EXPECT_EQ(LogRecorder::CountBeginningWith("Changing current user scene to : 'Elsewhere'"), 1u);
        // The failed name was not added to the game's references, which still hold just "Level".
        EXPECT_EQ(pGame->GetReferencedSceneCount(), 1u);
        // Empties the queue of scenes waiting to be released, so that leftovers of one pass don't
        // reach the next.
        pGame->ReleaseQueuedScenes();
    }
}

TEST_F(AIScriptAPI_ApplicationUsersTest, ANameWithAFolderIsReferencedAndATrailingSlashIsNot)
{
    // Writing an empty file creates the folders on the way, and the scene writer then replaces it
    // with a real scene.
    oRoot.Write("Deep/Scenes/Cave.scn", "");
    Tools::SceneDescription deep;
    ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(deep, (oRoot / "Deep/Scenes/Cave.scn").c_str()));
    EXPECT_EQ(RunNative("setCurrentUserScene", {Text("Deep/Cave"), Text("http://example.invalid/terrain")}), std::vector<std::string>{"true"});
    EXPECT_EQ(RunLua("application.getCurrentUserSceneName ( )"), std::vector<std::string>{"'Deep/Cave'"});
    // The fixture's "Level" and the new "Deep/Cave" make two.
    EXPECT_EQ(pGame->GetReferencedSceneCount(), 2u);
    // Only a "/" before the last character asks for a reference.
    EXPECT_EQ(RunLua("application.setCurrentUserScene ( 'Level/' )"), std::vector<std::string>{"false"});
    // The slash in "Level/" is its last character, so the text counts as a plain name. The game
    // holds no scene called that, and the count stays at 2.
    EXPECT_EQ(pGame->GetReferencedSceneCount(), 2u);
}

TEST_F(AIScriptAPI_ApplicationUsersTest, TheViewportIsMeasuredOnTheDevicesRenderTarget)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    GFXRenderTarget* target = new (QUORIN_HERE) GFXRenderTarget();
    target->SetSurfaceSize(200, 100);
    // The viewport is given as fractions of the surface: x, y, width and height. Half of 200 wide
    // and all of 100 high is 100 by 100, a ratio of 1.
    const float half[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    target->SetViewport(half);
    ASSERT_TRUE(device->SetCurrentRenderTarget(target));
    // The device holds its own reference by now, so giving up this one leaves the target alive for
    // the changes further down.
    target->Release();
    ExpectBothFaces({
        {"application.getCurrentUserViewportWidth ( )", "getCurrentUserViewportWidth", {}, {"100"}},
        {"application.getCurrentUserViewportHeight ( )", "getCurrentUserViewportHeight", {}, {"100"}},
        {"application.getCurrentUserViewportAspectRatio ( )", "getCurrentUserViewportAspectRatio", {}, {"1"}},
    });
    // The full width of 200 over half the height, 50, gives a ratio of 4.
    const float wide[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    target->SetViewport(wide);
    EXPECT_EQ(RunLua("application.getCurrentUserViewportAspectRatio ( )"), std::vector<std::string>{"4"});
    // A quarter turn swaps the sides and inverts the ratio.
    device->SetScreenRotation(-90);
    // The 200 by 50 view now reads as 50 by 200, and 50 / 200 is 0.25.
    ExpectBothFaces({
        {"application.getCurrentUserViewportWidth ( )", "getCurrentUserViewportWidth", {}, {"50"}},
        {"application.getCurrentUserViewportHeight ( )", "getCurrentUserViewportHeight", {}, {"200"}},
        {"application.getCurrentUserViewportAspectRatio ( )", "getCurrentUserViewportAspectRatio", {}, {"0.25"}},
    });
    device->SetScreenRotation(180);
    // A half turn leaves the sides where they were, so the width is 200 again.
    EXPECT_EQ(RunNative("getCurrentUserViewportWidth", {}), std::vector<std::string>{"200"});
    // No height fraction, or no surface: a ratio of 1.
    const float flat[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    target->SetViewport(flat);
    // The height is 0 here, and the fallback of 1 avoids a division by it.
    EXPECT_EQ(RunNative("getCurrentUserViewportAspectRatio", {}), std::vector<std::string>{"1"});
    target->SetSurfaceSize(0, 100);
    EXPECT_EQ(RunLua("application.getCurrentUserViewportAspectRatio ( )"), std::vector<std::string>{"1"});
    // The rotation and the current target are put back on the device. Once the device drops the
    // target, the pointer must not be used again.
    device->SetScreenRotation(0);
    ASSERT_TRUE(device->SetCurrentRenderTarget(nullptr));
}

// The view goes to the download cache as a texture, or, through the retired name, to the host as a
// file; the user's environment loses a variable through the retired name too.
TEST_F(AIScriptAPI_ApplicationUsersTest, TheViewportIsSavedToTheCacheOrToTheHost)
{
    // The callbacks are lambdas without captures, so they can reach this list only because it is
    // static. It outlives the test body and is cleared first, or a repeated run would start with
    // old entries.
    static std::vector<std::string> stored;
    stored.clear();
    ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 32}));
    // The view is read from the kernel's main render target, so the device's own one is put there
    // before its pixel reading is replaced.
    pKernel->SetMainRenderTarget(pKernel->GetGFXDevice()->GetMainRenderTarget());
    pKernel->GetMainRenderTarget()->SetReadPixelsFunction(
        [](const GFXRenderTarget&, Buffer& storage, GFXPixelBlock& block, void*) {
            // The replacement reader delivers a 4 by 2 picture in one colour: 8 pixels of 4 bytes,
            // 32 bytes in all.
            const uint8 pixel[4] = {10, 200, 30, 255};
            for (uint32 i = 0; i < 4 * 2; ++i)
                if (!storage.AddData(4, pixel))
                    return false;
            // The address is taken after the last AddData, since a buffer that grows may move its
            // bytes.
            block = {storage.GetData(), 4, 2, 16};
            return true;
        },
        nullptr);
    // The comma operator records the name first and then returns true, which tells the caller that
    // the store worked.
    pKernel->GetHost().SetCacheStoreBufferCallback([](const String& name, const Buffer&, void*) { return stored.push_back(std::string("cache ") + name.GetBuffer()), true; },
                                         nullptr);
    pGame->SetSaveViewportCallback([](GamePlayer*, const String& name, Buffer&, void*) { return stored.push_back(std::string("host ") + name.GetBuffer()), true; },
                                   nullptr);
    EXPECT_EQ(RunLua("application.saveCurrentUserViewportToTexture ( 'Shot.tga', 4, 2 )"), std::vector<std::string>{"true"});
    EXPECT_EQ(RunNative("saveCurrentUserViewportToTexture", {Text("Shot.tga"), Number(4), Number(2)}), std::vector<std::string>{"true"});
    // A name without an extension gives the host no format.
    EXPECT_EQ(RunLua("application.saveCurrentUserScreen ( 'Screen', 4, 2 )"), std::vector<std::string>{});
    EXPECT_EQ(RunLua("application.saveCurrentUserScreen ( 'Screen.tga', 4, 2 )"), std::vector<std::string>{});
    // Two saves to the cache and one to the host. The call with the plain name "Screen" returned
    // nothing, like the one that worked, so only this count shows that it stored nothing.
    ASSERT_EQ(stored.size(), 3u);
    // The cache puts the name in a longer one, so just its beginning and end are checked; the next
    // line requires the same full name from both faces.
    EXPECT_TRUE(stored[0].starts_with("cache ") && stored[0].ends_with("Shot.tga")) << stored[0];
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_EQ(stored[2], "host Screen.tga");

    pUser->SetEnvironmentVariable("coins", AIVariable());
    pUser->SetEnvironmentVariable("lives", AIVariable());
    RunLua("application.removeCurrentUserEnvironmentVariable ( 'coins' )");
    // Of the two variables only "coins" was named, so one must be left.
    EXPECT_EQ(pUser->GetEnvironment().oVariables.GetCount(), 1u);
    EXPECT_EQ(pUser->GetEnvironment().oVariables.Get("coins"), nullptr);
    pKernel->SetMainRenderTarget(nullptr);
}

TEST_F(AIScriptAPI_ApplicationUsersTest, ScenePreloadingStartsOnlyForAnotherSceneTheGameHolds)
{
    const QelX::AIVariable none{};
    // A status of -1 means that no preloading is under way, and a name the game does not hold
    // can't start one.
    ExpectBothFaces({{"application.getCurrentUserScenePreloadingStatus ( )", "getCurrentUserScenePreloadingStatus", {}, {"-1"}},
                     {"application.startCurrentUserScenePreloading ( 'Unknown' )", "startCurrentUserScenePreloading", {Text("Unknown")}, {"false"}}});
    LogRecorder log;
    EXPECT_EQ(RunLua("application.startCurrentUserScenePreloading ( 'Level', nil, 0.5 )"), Lines{"true"});
    EXPECT_EQ(LogRecorder::CountBeginningWith("Preloading current user scene : 'Level'"), 1u);
    EXPECT_EQ(RunNative("getCurrentUserScenePreloadingStatus", {}), Lines{"0"}) << "the scene file is awaited";
    // Asked again while the file is awaited, the preloading starts over; a missing table is no table.
    EXPECT_EQ(RunNative("startCurrentUserScenePreloading", {Text("Level"), none, Number(1000)}), Lines{"true"});
    // Puts the user in the very scene being preloaded. Asking for it after that still answers
    // true, but there is nothing left to load, so the status goes back to -1.
    ASSERT_TRUE(pUser->ChangeScene("Level", "Level", false, GamePlayer::SceneChangeLog::kCurrentUser));
    EXPECT_EQ(RunLua("application.startCurrentUserScenePreloading ( 'Level' )"), Lines{"true"}) << "the user's own scene";
    EXPECT_EQ(RunLua("application.getCurrentUserScenePreloadingStatus ( )"), Lines{"-1"});
}
}
}
