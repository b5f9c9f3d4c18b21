/*
 * Checks the user package's functions for identity, sound source, AI models, view, scenes and
 * events, through Lua and through the native callbacks. Several tests hand ExpectForEveryUser a
 * table whose rows run in order against the local user, a remote user and a handle that names no
 * user, so a row may depend on the state an earlier one left. Identity and the sound source work
 * for remote users too; AI models, view and scene answer a remote user with empty results and
 * leave it unchanged. Queued events are heard only after the message manager is flushed, immediate
 * ones at once.
 */
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TerrainSceneFixture.h"
#include "Tests/Support/UserPackageFixture.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using AIScriptAPI_UserFunctionsTest = UserPackageTest;

// Pins the package's lists, so that a function or constant added or dropped by accident is
// noticed; a deliberate change has to be made here too.
TEST_F(AIScriptAPI_UserFunctionsTest, TheListsHoldEveryFunctionAndConstant)
{
    EXPECT_STREQ(kUserPackage.GetName(), "user");
    // One row for each list: its functions, then its constants. The loop runs to kListCount, so
    // the rows must keep pace with that number.
    const uint32 counts[][2] = {{51, 18}, {6, 0}, {4, 0}};
    for (uint32 list = 0; list < ScriptAPIPackage::kListCount; ++list)
    {
        EXPECT_EQ(kUserPackage.GetList(list).iFunctionCount, counts[list][0]) << list;
        EXPECT_EQ(kUserPackage.GetList(list).iConstantCount, counts[list][1]) << list;
    }
    // Lua alone: the display, the delete and the two retired camera and object getters.
    for (const char* name : {"setDisplay", "deleteEnvironment", "getEnvironmentDeleteResult", "getMainCamera", "getMainObject"})
        EXPECT_EQ(Row(name)->pNativeCallback, nullptr) << name;
    // The contrast to the loop above: a row of the same package that does have a native callback.
    EXPECT_NE(Row("getAIVariable")->pNativeCallback, nullptr);
    EXPECT_EQ(kUserPackage.GetNativeOnlyFunctionCount(), 2u);
    // The order matters beyond this check: the test of the plug-ins' number takes the setter from
    // index 0 and the getter from index 1.
    EXPECT_EQ(kUserPackage.GetNativeOnlyFunctionAt(0)->iNativeKey, 0x08a03076u);
    EXPECT_EQ(kUserPackage.GetNativeOnlyFunctionAt(1)->iNativeKey, 0x8866fdd0u);
    EXPECT_EQ(RunLua("user.kClearModeDefault, user.kClearModeNothing, user.kStatusSaving, user.kStatusLoading, user.kStatusReady, user.kStatusNone"),
              (Lines{"0", "1", "3", "2", "0", "1"}));
    // The values do not run in step with this list: kResultErrorNotEnoughIndexNodes is -9 and
    // stands between -4 and -5.
    EXPECT_EQ(RunLua("user.kResultNone, user.kResultSuccess, user.kResultSuccessNotOwner, user.kResultError, user.kResultErrorNotSignedIn, "
                     "user.kResultErrorNoStorageDevice, user.kResultErrorNotEnoughSpace, user.kResultErrorNotEnoughIndexNodes, "
                     "user.kResultErrorAccessDenied, user.kResultErrorCorrupt, user.kResultErrorNotFound, user.kResultErrorAlreadyExists"),
              (Lines{"0", "1", "2", "-1", "-2", "-3", "-4", "-9", "-5", "-6", "-7", "-8"}));
}

TEST_F(AIScriptAPI_UserFunctionsTest, IdentityAnswersForRemoteUsersToo)
{
    // The ID 0 is both the local user's and the answer for no user, so it does not tell the two
    // apart; isLocal does.
    ExpectForEveryUser({
        {"getSceneName", "", {}, {"'Level'"}, {"'Level'"}, {"''"}},
        {"isLocal", "", {}, {"true"}, {"false"}, {"false"}},
        {"getID", "", {}, {"0"}, {"1"}, {"0"}},
    });
    // The scene ID 0 stands for no scene, so the name is empty although the user itself still
    // exists.
    pRemote->SetSceneID(0);
    EXPECT_EQ(RunLua("user.getSceneName ( hRemote )"), Lines{"''"});
    // Nil, 0 and a handle past the table name nothing either.
    EXPECT_EQ(RunLua("user.getID ( nil )"), Lines{"0"});
    EXPECT_EQ(Native("isLocal", {Testing::Handle(0)}), Lines{"false"});
    // The handle 1000 lies past the end of the fixture's handle table, and the lookup must treat
    // it as naming nothing.
    EXPECT_EQ(Native("getSceneName", {Testing::Handle(1000)}), Lines{"''"});
}

TEST_F(AIScriptAPI_UserFunctionsTest, TheLocalSoundSourceIsKeptForRemoteUsersToo)
{
    // The setters return nothing, so each is checked by the getter in the row after it. A
    // reference distance of -3 is raised to 0, and a handle that names no user reads back as nil
    // or 0.
    ExpectForEveryUser({
        {"setLocalSoundSourceObject", "hSpare", {H(pSpare)}, {}, {}, {}},
        {"getLocalSoundSourceObject", "", {}, {"spare"}, {"spare"}, {"nil"}},
        {"setLocalSoundSourceRolloffFactor", "2.5", {Number(2.5f)}, {}, {}, {}},
        {"getLocalSoundSourceRolloffFactor", "", {}, {"2.5"}, {"2.5"}, {"0"}},
        {"setLocalSoundSourceReferenceDistance", "-3", {Number(-3.0f)}, {}, {}, {}},
        {"getLocalSoundSourceReferenceDistance", "", {}, {"0"}, {"0"}, {"0"}},
        // A handle that names no object clears the source.
        {"setLocalSoundSourceObject", "nil", {QelX::AIVariable()}, {}, {}, {}},
        {"getLocalSoundSourceObject", "", {}, {"nil"}, {"nil"}, {"nil"}},
    });
}

TEST_F(AIScriptAPI_UserFunctionsTest, TheAIModelsOfLocalUsersOnly)
{
    // Index -1 is raised to 0 and finds the only model, while 1 is past the end and gives an empty
    // name. The variable score holds a number: it refuses a text and takes the 9. The name 'User'
    // is not enough to find 'UserAI'.
    ExpectForEveryUser({
        {"getAIModelCount", "", {}, {"1"}, {"0"}, {"0"}},
        {"getAIModelNameAt", "-1", {Number(-1.0f)}, {"'UserAI'"}, {"''"}, {"''"}},
        {"getAIModelNameAt", "1", {Number(1.0f)}, {"''"}, {"''"}, {"''"}},
        {"hasAIModel", "'UserAI'", {Text("UserAI")}, {"true"}, {"false"}, {"false"}},
        {"hasAIModel", "'User'", {Text("User")}, {"false"}, {"false"}, {"false"}},
        {"hasAIEventHandler", "'UserAI', 'onHit'", {Text("UserAI"), Text("onHit")}, {"true"}, {"false"}, {"false"}},
        {"hasAIEventHandler", "'UserAI', 'onMiss'", {Text("UserAI"), Text("onMiss")}, {"false"}, {"false"}, {"false"}},
        {"getAIState", "'UserAI'", {Text("UserAI")}, {"'Idle'"}, {"''"}, {"''"}},
        {"getAIVariable", "'UserAI', 'score'", {Text("UserAI"), Text("score")}, {"5"}, {"nil"}, {"nil"}},
        {"setAIVariable", "'UserAI', 'score', 'text'", {Text("UserAI"), Text("score"), Text("text")}, {"false"}, {"false"}, {"false"}},
        {"setAIVariable", "'UserAI', 'score', 9", {Text("UserAI"), Text("score"), Number(9.0f)}, {"true"}, {"false"}, {"false"}},
        {"getAIVariable", "'UserAI', 'score'", {Text("UserAI"), Text("score")}, {"9"}, {"nil"}, {"nil"}},
        // The factory has no such model.
        {"addAIModel", "'Absent'", {Text("Absent")}, {"false"}, {"false"}, {"false"}},
        {"enableAIModel", "'UserAI', false", {Text("UserAI"), Boolean(false)}, {}, {}, {}},
    });
    // enableAIModel returns nothing, so its effect is read from the instance itself.
    EXPECT_FALSE(pLocal->GetAIController()->GetInstanceAt(0)->IsEnabled());
    // Removal compares resource names, and a remote user's controller is left alone.
    pRemote->GetAIController()->AddAIModel(aAIModels[0]);
    // The remote user was given the same model just before, so a removal that reached it would
    // show in the count.
    RunLua("user.removeAIModel ( hRemote, 'UserAI' )");
    // 'User' is only the beginning of the model's name and must not remove it.
    RunNative("removeAIModel", {UserHandle(pLocal), Text("User")});
    EXPECT_EQ(pRemote->GetAIController()->GetInstanceCount(), 1u);
    EXPECT_EQ(pLocal->GetAIController()->GetInstanceCount(), 1u);
    RunNative("removeAIModel", {UserHandle(pLocal), Text("UserAI")});
    EXPECT_EQ(pLocal->GetAIController()->GetInstanceCount(), 0u);
}

TEST_F(AIScriptAPI_UserFunctionsTest, TheViewOfLocalUsersOnly)
{
    // A viewport with height 0 is accepted, and only the negative width is refused. The render
    // priority keeps its low eight bits: 300 - 256 = 44. The lamp is no camera, so the active
    // camera stays, and getMainCamera still gives the main camera after another has become active.
    ExpectForEveryUser({
        {"setViewport", "0.5, 0.25, 0.5, 0", {Number(0.5f), Number(0.25f), Number(0.5f), Number(0.0f)}, {"true"}, {"false"}, {"false"}},
        {"getViewport", "", {}, {"0.5", "0.25", "0.5", "0"}, {"0", "0", "0", "0"}, {"0", "0", "0", "0"}},
        // A negative size keeps the old rectangle.
        {"setViewport", "0, 0, -1, 1", {Number(0.0f), Number(0.0f), Number(-1.0f), Number(1.0f)}, {"false"}, {"false"}, {"false"}},
        {"getViewport", "", {}, {"0.5", "0.25", "0.5", "0"}, {"0", "0", "0", "0"}, {"0", "0", "0", "0"}},
        {"setClearMode", "user.kClearModeNothing", {Number(1.0f)}, {}, {}, {}},
        {"getClearMode", "", {}, {"1"}, {"0"}, {"0"}},
        {"enableRendering", "false", {Boolean(false)}, {}, {}, {}},
        {"isRenderingEnabled", "", {}, {"false"}, {"false"}, {"false"}},
        {"setRenderPriority", "300", {Number(300.0f)}, {}, {}, {}},
        {"getRenderPriority", "", {}, {"44"}, {"0"}, {"0"}},
        {"getActiveCamera", "", {}, {"main camera"}, {"nil"}, {"nil"}},
        {"setActiveCamera", "hLamp", {H(pLamp)}, {"false"}, {"false"}, {"false"}},
        {"getActiveCamera", "", {}, {"main camera"}, {"nil"}, {"nil"}},
        {"setActiveCamera", "hSpare", {H(pSpare)}, {"true"}, {"false"}, {"false"}},
        {"getActiveCamera", "", {}, {"spare"}, {"nil"}, {"nil"}},
        {"getMainCamera", "", {}, {"main camera"}, {"nil"}, {"nil"}},
        {"getMainObject", "", {}, {"main object"}, {"nil"}, {"nil"}},
        {"setDisplay", "258", {}, {}, {}, {}},
    });
    // The display index is cut in the same way as the priority: 258 - 256 = 2.
    EXPECT_EQ(pLocal->GetDisplayIndex(), 2u);
    // The remote user's getters answer 0 or false whatever the user holds, so the rows above
    // cannot show whether a setter got through. These values are read from the user directly for
    // that reason.
    EXPECT_EQ(pRemote->GetRenderPriority(), 127u);
    EXPECT_TRUE(pRemote->IsRenderingEnabled());
    EXPECT_EQ(pRemote->GetClearMode(), 0u);
}

TEST_F(AIScriptAPI_UserFunctionsTest, TheSceneOfLocalUsersOnly)
{
    // Preloading the scene the user is already in returns true but starts nothing, so the status
    // stays at -1, the value for no preloading.
    ExpectForEveryUser({
        {"getScene", "", {}, {"level"}, {"nil"}, {"nil"}},
        // The scene the user is in: nothing changes, and a remote user keeps its own.
        {"setScene", "'Level'", {Text("Level")}, {"level"}, {"nil"}, {"nil"}},
        {"startScenePreloading", "'Level'", {Text("Level")}, {"true"}, {"false"}, {"false"}},
        {"startScenePreloading", "'Elsewhere'", {Text("Elsewhere")}, {"false"}, {"false"}, {"false"}},
        {"getScenePreloadingStatus", "", {}, {"-1"}, {"-1"}, {"-1"}},
    });
    // Confirms on the user itself that the true returned for 'Level' left no scene waiting.
    EXPECT_EQ(pLocal->GetPreloadingScene(), nullptr);
}

TEST_F(AIScriptAPI_UserFunctionsTest, AnotherSceneIsPreloadedUntilTheUserMoves)
{
    // The scene must exist as a file under the fixture's root and be referenced by the game before
    // a script can name it. The game then finds it by the CRC-32 of its name.
    ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Other.scn"));
    pGame->AddReferencedScene("Other", 0);
    const Scene* other = pGame->GetReferencedScene(Crc32::ComputeString("Other", 0));
    ASSERT_NE(other, nullptr);
    LogRecorder log;
    // Items of the models table that are no strings are passed over.
    EXPECT_EQ(RunLua("user.startScenePreloading ( hRemote, 'Other', { 'A', 1, 'A' }, 0.5 )"), Lines{"false"});
    EXPECT_EQ(RunLua("user.startScenePreloading ( hLocal, 'Other', { 'A', 1, 'A' }, 0.5 )"), Lines{"true"});
    // The same call for the remote user returned false and logged nothing, so only one line is
    // there.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Preloading scene: 'Other'"), 1u);
    EXPECT_EQ(pLocal->GetPreloadingScene(), other);
    // A preloading scene reports 0 at first, as opposed to the -1 for none.
    EXPECT_EQ(RunNative("getScenePreloadingStatus", {UserHandle(pLocal)}), Lines{"0"});
    // Moving the user forgets the preloading scene.
    EXPECT_EQ(RunLua("user.setScene ( hLocal, 'Other' )"), Lines{"handle"});
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changing user 0 scene to : 'Other'"), 1u);
    EXPECT_EQ(RunLua("user.getScenePreloadingStatus ( hLocal ), user.getSceneName ( hLocal )"), (Lines{"-1", "'Other'"}));
}

// user.setScene's third argument, given last, is where the new scene's terrain streams from, as
// application.setCurrentUserScene's second is when it is the last; the local user only.
TEST_F(AIScriptAPI_UserFunctionsTest, TheSceneChangesNameTheFolderOfTheNewScenesTerrain)
{
    // The scene is written with a terrain because the folder under test is read back from that
    // terrain.
    ASSERT_TRUE(WriteTerrainScene(oRoot, "Scenes/Hills.scn"));
    pGame->AddReferencedScene("Hills", 0);
    const Scene* hills = pGame->GetReferencedScene(Crc32::ComputeString("Hills", 0));
    ASSERT_NE(hills, nullptr);
    const ScriptAPIPackage& application = AIScriptAPI_Application::GetInstance();
    BindPackage(application);
    // Each case gives the package and function, the same arguments as Lua text and as native
    // values, and the folder expected on the terrain. A folder without a slash at its end gets
    // one, and 'Tiles/' is kept as it is. A further argument after the folder, even nil, makes the
    // call ignore it, which leaves the path empty.
    const struct
    {
        const ScriptAPIPackage& rPackage;
        const char* pFunction;
        const char* pLua;
        std::vector<QelX::AIVariable> aNative;
        const char* pFolder;
    } cases[] = {
        {kUserPackage, "setScene", "hLocal, 'Hills', 'http://host/tiles'", {UserHandle(pLocal), Text("Hills"), Text("http://host/tiles")}, "http://host/tiles/"},
        {kUserPackage, "setScene", "hLocal, 'Hills', 'Tiles/'", {UserHandle(pLocal), Text("Hills"), Text("Tiles/")}, "Tiles/"},
        {kUserPackage, "setScene", "hLocal, 'Hills'", {UserHandle(pLocal), Text("Hills")}, ""},
        {kUserPackage, "setScene", "hLocal, 'Hills', 'http://host/tiles', 0", {UserHandle(pLocal), Text("Hills"), Text("http://host/tiles"), Number(0)}, ""},
        {application, "setCurrentUserScene", "'Hills', 'http://host/tiles'", {Text("Hills"), Text("http://host/tiles")}, "http://host/tiles/"},
        {application, "setCurrentUserScene", "'Hills'", {Text("Hills")}, ""},
        // Only a call of exactly two arguments names the folder.
        {application, "setCurrentUserScene", "'Hills', 'http://host/tiles', 0", {Text("Hills"), Text("http://host/tiles"), Number(0)}, ""},
        {application, "setCurrentUserScene", "'Hills', 'http://host/tiles', nil", {Text("Hills"), Text("http://host/tiles"), QelX::AIVariable()}, ""},
    };
    // Eight cases through two faces make sixteen moves into the scene, each from a fresh start.
    for (const auto& c : cases)
        for (bool native : {false, true})
        {
            const std::string lua = std::string(c.rPackage.GetName()) + "." + c.pFunction + " ( " + c.pLua + " )";
            SCOPED_TRACE(lua + (native ? " (native)" : ""));
            // The user comes from the crate scene, so that the terrain is read anew.
            ASSERT_TRUE(pLocal->ChangeScene("Level", "Level", false, GamePlayer::SceneChangeLog::kUser));
            // Lets go of the scene the user has just left. If its terrain stayed loaded, the
            // folder of the previous case could still be set where an empty one is expected.
            pGame->ReleaseQueuedScenes();
            if (native)
                Native(c.pFunction, c.aNative, c.rPackage);
            else
                RunLua(lua);
            // The two asserts come before the terrain is used, so a move that failed ends the test
            // here and does not go on to a null terrain.
            ASSERT_EQ(pLocal->GetScene(), hills);
            ASSERT_NE(hills->GetTerrain(), nullptr);
            EXPECT_STREQ(hills->GetTerrain()->GetFolderPath().GetBuffer(), c.pFolder);
        }
    // A remote user keeps its scene and the terrain is not touched.
    EXPECT_EQ(RunLua("user.setScene ( hRemote, 'Hills', 'http://host/other' )"), Lines{"nil"});
    // Empty because the last case of the loop, the one with nil at the end, left it so.
    EXPECT_STREQ(hills->GetTerrain()->GetFolderPath().GetBuffer(), "");
    // Asked for the scene it is in, the user stays, silently, and the terrain keeps its folder.
    RunLua("application.setCurrentUserScene ( 'Hills', 'Tiles/' )");
    EXPECT_STREQ(hills->GetTerrain()->GetFolderPath().GetBuffer(), "");
    // The moves above must not count in the check for "Changing" at the end.
    LogRecorder::Clear();
    for (bool native : {false, true})
    {
        const Lines answer = native ? Native("setCurrentUserScene", {Text("Hills"), Text("http://host/other")}, application)
                                    : RunLua("application.setCurrentUserScene ( 'Hills', 'http://host/other' )");
        // Staying where it is counts as success: the answer is true although nothing was changed.
        EXPECT_EQ(answer, Lines{"true"});
        EXPECT_EQ(RunLua("user.setScene ( hLocal, 'Hills', 'http://host/other' ) ~= nil"), Lines{"true"});
    }
    EXPECT_EQ(pLocal->GetScene(), hills);
    EXPECT_STREQ(hills->GetTerrain()->GetFolderPath().GetBuffer(), "");
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changing"), 0u);
}

TEST_F(AIScriptAPI_UserFunctionsTest, EventsReachLocalUsersAndLeaveForRemoteOnes)
{
    // Events go through this manager: sendEvent only queues them, and the AI hears them when the
    // queue is flushed.
    MessageManager* messages = pGame->GetMessageManager();
    ASSERT_NE(messages, nullptr);
    // The user's AI starts on the game's first frame.
    ASSERT_TRUE(pGame->Update());
    // The frame can leave another game, handle table and string pool current, so the fixture's own
    // are put back before a script resolves its handles.
    pKernel->SetCurrentGame(pGame);
    ScriptHandleTable::SetCurrent(&oHandles);
    ScriptNativeStringPool::SetCurrent(&oPool);
    // Throws away what the AI heard during the first frame, so that the lists below hold only this
    // test's events.
    TakeHeard();
    LogRecorder log;
    // What a message cannot carry is left out, with a warning.
    RunLua("user.sendEvent ( hLocal, 'UserAI', 'onHit', 1, hLocal, { }, 'two' )");
    // The user handle and the table each cost one warning and are dropped. The event itself still
    // goes out with the remaining 1 and 'two'.
    EXPECT_EQ(LogRecorder::Take(), (std::vector<LogLine>{{'W', LogCategory::kScripting, "Unsupported handle argument type : only use object handles"},
                                                         {'W', LogCategory::kScripting, "Unsupported argument : please contact support (because it should be)"}}));
    RunNative("sendEvent", {UserHandle(pLocal), Text("UserAI"), Text("onHit"), Number(3.0f)});
    RunLua("user.sendEvent ( hRemote, 'UserAI', 'onHit', 4 )");
    RunLua("user.sendEvent ( hMissing, 'UserAI', 'onHit', 5 )");
    messages->FlushAIMessages();
    // The 4 sent to the remote user and the 5 sent to no user are not heard here, and the two
    // others arrive in the order they were sent.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onHit(1,'two')", "0:onHit(3)"}));
    // The delivery ran outermost calls, which took the tables over again.
    ScriptHandleTable::SetCurrent(&oHandles);
    ScriptNativeStringPool::SetCurrent(&oPool);

    // Called at once, on local users alone, with the model's folders dropped; from inside a running
    // call, as scripts call it, so that the handles live on.
    ASSERT_TRUE(AIInstance::PushRunning(pLocal->GetAIController()->GetInstanceAt(0), nullptr));
    for (const char* target : {"hLocal", "hRemote", "hMissing"})
        EXPECT_EQ(RunLua(std::string("user.sendEventImmediate ( ") + target + ", 'Folder/UserAI', 'onHit', 6 )"), Lines{});
    RunNative("sendEventImmediate", {UserHandle(pLocal), Text("UserAI"), Text("onHit"), Number(7.0f)});
    RunNative("sendEventImmediate", {UserHandle(pRemote), Text("UserAI"), Text("onHit"), Number(8.0f)});
    // Heard without a flush, in the order of the calls. The 6 appears once, for the local user
    // only, and the 8 for the remote user is missing.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onHit(6)", "0:onHit(7)"}));

    RunLua("user.sendEventImmediate ( hLocal, 'UserAI', 'onHit', hLocal, {}, 9 )");
    EXPECT_EQ(TakeHeard(), Lines{"0:onHit(9)"});
    // The immediate call puts the function's name in front of its warnings, while those of the
    // queued call above begin with "Unsupported".
    EXPECT_EQ(LogRecorder::CountBeginningWith("user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("user.sendEventImmediate ( ) : Unsupported argument : please contact support (because it should be)"),
              1u);

    // Balances PushRunning, so that the calls below no longer run inside the user's AI.
    AIInstance::PopRunning(nullptr);

    // Posted events wait for their delay in game time.
    LogRecorder::Take();
    RunLua("user.postEvent ( hLocal, 0, 'UserAI', 'onHit', { }, 10 )");
    EXPECT_EQ(LogRecorder::Take(),
              (std::vector<LogLine>{{'W', LogCategory::kScripting, "Unsupported argument : please contact support (because it should be)"}}));
    RunNative("postEvent", {UserHandle(pLocal), Number(0.0f), Text("UserAI"), Text("onHit"), Number(11.0f)});
    RunLua("user.postEvent ( hMissing, 0, 'UserAI', 'onHit', 12 )");
    // Even an event with delay 0 is not in the queue yet. This step lets 0.1 of game time pass and
    // moves the due events over, and the flush after it delivers them.
    messages->MoveDueMessages(0.1f);
    messages->FlushAIMessages();
    // The table was left out of the first event, and the 12 posted to no user is not heard.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onHit(10)", "0:onHit(11)"}));
}

TEST_F(AIScriptAPI_UserFunctionsTest, PlugInsKeepANumberWithLocalUsers)
{
    // Both functions are native only and have no place in Lua, so they are taken by index and
    // called directly: index 0 sets the number and index 1 reads it.
    const ScriptAPIFunction* set = kUserPackage.GetNativeOnlyFunctionAt(0);
    const ScriptAPIFunction* get = kUserPackage.GetNativeOnlyFunctionAt(1);
    QelX::AIVariable out;
    QelX::AIVariable arguments[] = {UserHandle(pLocal), Number(0.0f)};
    // The callback returns how many results it wrote, 1 for the getter and 0 for the setter. The
    // count of 1 passed in covers only the user, although the array has room for the number too.
    EXPECT_EQ(get->pNativeCallback(1, arguments, &out), 1);
    EXPECT_EQ(Describe(out), "0");
    arguments[1] = Number(2.5f);
    EXPECT_EQ(set->pNativeCallback(2, arguments, &out), 0);
    EXPECT_EQ(get->pNativeCallback(1, arguments, &out), 1);
    EXPECT_EQ(Describe(out), "2.5");
    // A remote user, or no user, always gives 0 and keeps nothing.
    for (const QelX::AIVariable& target : {UserHandle(pRemote), H(pLamp), QelX::AIVariable()})
    {
        // The 4 is offered to the setter first, so the 0 read back shows that it was not kept for
        // the remote user, the lamp's handle or the empty value.
        QelX::AIVariable other[] = {target, Number(4.0f)};
        set->pNativeCallback(2, other, &out);
        EXPECT_EQ(get->pNativeCallback(1, other, &out), 1);
        EXPECT_EQ(Describe(out), "0");
    }
    // The getter gives 0 for a remote user in any case, so the stored number is read directly to
    // show that the setter did not reach it.
    EXPECT_EQ(pRemote->GetNativeNumber(), 0.0f);
}
}
}
