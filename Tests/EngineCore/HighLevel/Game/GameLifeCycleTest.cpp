/*
 * Drives a game through start, pause, resume, restart, quit and stop, and checks which state
 * survives each step and who is told about it. AI handlers and recording plug-ins write to one
 * shared record, and the tests compare it line by line, so the order between the two kinds of
 * listener is checked as well as the events themselves. Taking the record also empties it, so an
 * expectation covers what was heard since the last take. Log lines are checked separately, through
 * a recorder created just before the steps of interest. Later tests cover plug-in registration,
 * the file cache, pack paths and script handlers.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/QelX/AIEngineAPI.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"

// The Lua header declares plain C functions; without C linkage their names would be mangled and
// would not match the library at link time.
extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::Lines;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingPlugin;

const std::vector<std::string> kApplicationHandlers = {"onInit", "onApplicationWillPause", "onApplicationHasResumed",
                                                       "onApplicationWillQuit"};

class GameLifeCycleTest : public GameTest
{
protected:
    // A game whose user AI hears the application events and whose plug-in hears the engine events.
    Game* NewRecordedGame()
    {
        // Listed before the game starts, because Start is what registers the listed plug-ins and
        // sends them their started event.
        EXPECT_TRUE(Game::AddStaticPlugin(&oPlugin, "Recorder"));
        return NewGameWithUserAI(kApplicationHandlers);
    }

    // NewRecordedGame hands out its address, so it has to outlive that helper. Its name gives the
    // "plugin P:" prefix in the record, and its version is one that receives engine events.
    RecordingPlugin oPlugin{"P", QelX::Plugin::kEngineEventsVersion};
};

TEST_F(GameLifeCycleTest, StartMakesTheMainUserWithItsModelsObjectsAndEnvironment)
{
    Game* game = NewGame();
    AIModel* userAI = NewAIModel("UserAI", {"onInit"});
    ASSERT_TRUE(game->AddUserAIModel(userAI));
    // A model already in the list is refused, which is why the user ends up with one instance
    // below and not two.
    EXPECT_FALSE(game->AddUserAIModel(userAI));
    game->SetUserMainObjectModel(NewModel("Avatar"));
    game->SetUserMainCameraModel(NewModel("Eye", Object::kTypeCamera));
    // Set on the template before Start: the main user's own environment is filled from it, as the
    // score of 7 read back further down shows.
    game->GetEnvironmentTemplateVariable("score")->SetNumberValue(7.0f);

    LogRecorder log;
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_FALSE(game->IsPaused());
    // Starting a game does not leave it behind as the kernel's current game.
    EXPECT_EQ(pKernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Created player 0"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Found 0 statically linked native plugin"), 1u);

    GamePlayer* user = game->GetPlayer(0);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(game->GetMainUserID(), 0u);
    ASSERT_EQ(user->GetAIController()->GetInstanceCount(), 1u);
    EXPECT_EQ(user->GetAIController()->GetInstanceAt(0)->GetModel(), userAI);
    ASSERT_NE(user->GetMainObject(), nullptr);
    ASSERT_NE(user->GetDefaultCamera(), nullptr);
    // Runtime IDs are handed out in sequence: the main object takes 0x80000008, the camera
    // 0x80000009, and the counter is left at 0x8000000A for the next object.
    EXPECT_EQ(user->GetMainObject()->GetID(), 0x80000008u);
    EXPECT_EQ(user->GetDefaultCamera()->GetID(), 0x80000009u);
    EXPECT_TRUE(user->GetMainObject()->GetFlags() & Object::kFlagUserObject);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x8000000Au);
    EXPECT_EQ(user->GetEnvironment().oVariables.Get("score")->GetNumberValue(), 7.0f);

    // The AI starts afresh on its first frame.
    EXPECT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onInit()"});
}

TEST_F(GameLifeCycleTest, LifeCycleEventsReachTheUserAIAndThePluginsInOrder)
{
    Game* game = NewRecordedGame();
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(TakeHeard(), Lines{"plugin P:started"});

    ASSERT_TRUE(game->Update());
    // The AI's work falls between the two plug-in frame events, so a plug-in can act both before
    // and after the handlers of a frame.
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:frame begins", "0:onInit()", "plugin P:frame ends"}));

    game->Pause();
    EXPECT_FALSE(game->IsRunning());
    EXPECT_TRUE(game->IsPaused());
    // Unlike the resumed event, the pause event reaches the AI without waiting for a frame, since
    // a paused game would not run one to deliver it. The AI hears it before the plug-ins do.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onApplicationWillPause()", "plugin P:paused"}));

    // Resumed events reach the AI with the next frame's flush.
    ASSERT_TRUE(game->Resume());
    EXPECT_EQ(TakeHeard(), Lines{"plugin P:resumed"});
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:frame begins", "0:onApplicationHasResumed()", "plugin P:frame ends"}));

    // Besides sending the events this stops the game, so the players and plug-ins are gone
    // afterwards and a second call finds nobody to tell.
    game->ApplicationWillQuit();
    EXPECT_EQ(TakeHeard(), (Lines{"0:onApplicationWillQuit()", "plugin P:will quit"}));
    EXPECT_FALSE(game->IsRunning());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(game->GetPlayerCount(), 0u);
    EXPECT_EQ(game->GetNativePluginCount(), 0u);

    // A stopped game hears nothing more.
    game->ApplicationWillQuit();
    game->Pause();
    EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(GameLifeCycleTest, PauseAndResumeBeforeTheFirstFrameSendNoEventsButStillSwitchSound)
{
    Game* game = NewRecordedGame();
    ASSERT_TRUE(game->Start());
    // Drops the started event, so that the check after Resume can expect an entirely empty record.
    TakeHeard();
    // Up as the client sets it when a pack opens, on a silent output.
    SNDDevice* sound = pKernel->GetSNDDevice();
    // The output choice is static and would carry over to other tests, so it is switched to the
    // loopback for Init alone and then put back to the system output.
    AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kLoopback);
    ASSERT_TRUE(sound->Init());
    AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kSystem);

    game->Pause();
    EXPECT_TRUE(sound->IsSuspended());
    EXPECT_TRUE(game->IsPaused());
    EXPECT_TRUE(sound->IsMuted());
    // A second pause in a row changes nothing, and one Resume is enough to undo both: pauses are
    // not counted.
    game->Pause();
    EXPECT_TRUE(game->IsPaused());
    ASSERT_TRUE(game->Resume());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_FALSE(sound->IsMuted());
    EXPECT_TRUE(TakeHeard().empty());

    // The resumed events would wait for the flush: none is queued.
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:frame begins", "0:onInit()", "plugin P:frame ends"}));
}

TEST_F(GameLifeCycleTest, ResumeStartsAStoppedGameAndRepeatsTheResumedEventsOnARunningOne)
{
    Game* game = NewRecordedGame();
    // On a stopped game Resume acts as Start: the main user is created and the plug-ins hear
    // started, not resumed.
    ASSERT_TRUE(game->Resume());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_NE(game->GetPlayer(0), nullptr);
    EXPECT_EQ(TakeHeard(), Lines{"plugin P:started"});

    ASSERT_TRUE(game->Update());
    TakeHeard();
    // Two resumes before one frame are not merged. The plug-ins hear both at once, while the AI's
    // two messages wait in the queue and arrive together inside the next frame.
    ASSERT_TRUE(game->Resume());
    ASSERT_TRUE(game->Resume());
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:resumed", "plugin P:resumed", "plugin P:frame begins", "0:onApplicationHasResumed()",
                                  "0:onApplicationHasResumed()", "plugin P:frame ends"}));
}

TEST_F(GameLifeCycleTest, StartOnAPausedOrRunningGameOnlySetsTheFlags)
{
    Game* game = NewRecordedGame();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    GamePlayer* user = game->GetPlayer(0);
    TakeHeard();

    ASSERT_TRUE(game->Start());
    game->Pause();
    // Discards the events of the pause, so the empty record expected at the end speaks for the
    // Start that follows it.
    TakeHeard();
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_FALSE(game->IsPaused());
    // The same player pointer as before shows that the user was kept, not stopped and created
    // again.
    EXPECT_EQ(game->GetPlayer(0), user);
    EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(GameLifeCycleTest, RestartTellsTheOldUserThenRunsTheFrameWithAFreshOne)
{
    Game* game = NewRecordedGame();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    TakeHeard();

    // Restart only records a request. The next Update carries it out before its frame: the old
    // user and plug-ins are told to quit, the game starts again, and the frame then runs with the
    // new user.
    EXPECT_EQ(game->Restart(), game);
    EXPECT_TRUE(game->IsRestartRequested());
    ASSERT_TRUE(game->Update());
    EXPECT_FALSE(game->IsRestartRequested());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_NE(game->GetPlayer(0), nullptr);
    EXPECT_EQ(TakeHeard(), (Lines{"0:onApplicationWillQuit()", "plugin P:will quit", "plugin P:started", "plugin P:frame begins",
                                  "0:onInit()", "plugin P:frame ends"}));
    // The game had counted one frame before the restart. The count went back to zero with it, so
    // this one is the frame run by the restarting Update.
    EXPECT_EQ(game->GetFrameCounter(), 1u);
}

TEST_F(GameLifeCycleTest, QuitCallsTheHostOnceAndRunsNothingElseThatFrame)
{
    Game* game = NewRecordedGame();
    // Static, so the address given to the game stays valid after the test body ends. A static also
    // keeps its value if the test is repeated in one process, hence the reset on the next line.
    static int quits;
    quits = 0;
    EXPECT_EQ(game->SetQuitCallback([](Game*, void* data) { ++*static_cast<int*>(data); }, &quits), game);
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    TakeHeard();

    game->Quit();
    // Update still answers true when it carries out a quit. The record below has no frame events,
    // because the frame is left before it begins.
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(game->IsQuitRequested());
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(TakeHeard(), (Lines{"0:onApplicationWillQuit()", "plugin P:will quit"}));
}

TEST_F(GameLifeCycleTest, ApplicationWillQuitDuringShutdownLeavesTheGameRunning)
{
    Game* game = NewRecordedGame();
    ASSERT_TRUE(game->Start());
    // With a shutdown pending, the quit events are still sent but the game is not stopped. That is
    // why the kernel's frame can send them a second time to the same user and plug-in.
    pKernel->RequestShutdown();
    game->ApplicationWillQuit();
    EXPECT_TRUE(game->IsRunning());
    EXPECT_NE(game->GetPlayer(0), nullptr);
    // The kernel's frame does the same through the factory.
    EXPECT_FALSE(pKernel->Update());
    // The first message to the fresh instance initialises it first.
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:started", "0:onInit()", "0:onApplicationWillQuit()", "plugin P:will quit",
                                  "0:onApplicationWillQuit()", "plugin P:will quit"}));
}

TEST_F(GameLifeCycleTest, TheKernelFrameUpdatesRunningGamesOnly)
{
    Game* game = NewRecordedGame();
    EXPECT_TRUE(pKernel->Update());
    EXPECT_TRUE(TakeHeard().empty());
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(pKernel->Update());
    game->Pause();
    TakeHeard();
    EXPECT_TRUE(pKernel->Update());
    EXPECT_TRUE(TakeHeard().empty());
    // Three kernel frames ran, before the start, while running and while paused, and only the
    // middle one counted.
    EXPECT_EQ(game->GetFrameCounter(), 1u);
}

TEST_F(GameLifeCycleTest, ApplicationEventsGoToEnabledInstancesThatHandleThem)
{
    Game* game = NewGame();
    game->AddUserAIModel(NewAIModel("Hears", {"onApplicationWillPause"}));
    game->AddUserAIModel(NewAIModel("Deaf", {"onInit"}));
    AIModel* disabled = NewAIModel("Disabled", {"onApplicationWillPause"});
    game->AddUserAIModel(disabled);
    // The handler is switched off on the model itself, so the instance stays enabled but does not
    // answer this event.
    disabled->SetHandlerEnabled("onApplicationWillPause", false);
    ASSERT_TRUE(game->Start());
    GamePlayer* second = game->CreatePlayer(Game::kAnyUserID, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(second, nullptr);
    second->GetAIController()->AddAIModel(aAIModels[0]);
    second->GetAIController()->GetInstanceAt(0)->SetEnabled(false);

    LogRecorder log;
    // The result counts the users addressed, not the handlers run: it is 2 although a single
    // handler answers.
    EXPECT_EQ(game->SendApplicationEventToUsers("onApplicationWillPause"), 2u);
    const std::vector<LogLine> expected = {{'M', 6, "Sent application message: onApplicationWillPause to user: 0"},
                                           {'M', 6, "Sent application message: onApplicationWillPause to user: 1"}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
    game->GetMessageManager()->FlushAIMessages();
    // One line out of four candidates: "Deaf" has no such handler, the handler of "Disabled" is
    // off, and the second user's instance is disabled, which leaves "Hears" of user 0.
    EXPECT_EQ(TakeHeard(), Lines{"0:onApplicationWillPause()"});
}

TEST_F(GameLifeCycleTest, PluginsHearEventsFromTheirVersionOnAndGetTheirHandles)
{
    // Three versions for three levels of service: the first gets one platform handle, the second
    // adds graphics and sound handles and engine events, and the third adds a second platform
    // handle.
    RecordingPlugin old("old", 0x01090008), current("current", 0x01090009), audio("audio", 0x01090200);
    ASSERT_TRUE(Game::AddStaticPlugin(&old, "Old"));
    ASSERT_TRUE(Game::AddStaticPlugin(&current, "Current"));
    ASSERT_TRUE(Game::AddStaticPlugin(&audio, "Audio"));
    Game* game = NewGame();

    LogRecorder log;
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(game->GetNativePluginCount(), 3u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Found 3 statically linked native plugin"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Registered statically linked native plugin 1 (Current)"), 1u);
    EXPECT_EQ(old.aHandles, (std::vector<std::string>{"platform 1"}));
    EXPECT_EQ(current.aHandles, (std::vector<std::string>{"platform 1", "graphics", "sound"}));
    EXPECT_EQ(audio.aHandles, (std::vector<std::string>{"platform 1", "graphics", "sound", "platform 2"}));
    EXPECT_EQ(current.sContents, "Plugins/Current/Contents");

    // In the order of the game's plug-in table, keyed by identifier.
    game->SendNativePluginEvent(0x12345678);
    // The old plug-in is missing because its version is too low for engine events. The number sent
    // above leaves no line, so these are the started events alone.
    EXPECT_EQ(TakeHeard(), (Lines{"plugin audio:started", "plugin current:started"}));

    ASSERT_TRUE(game->Stop());
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Unregistered native plugin file : "), 3u);
}

TEST_F(GameLifeCycleTest, StaticPluginsWithoutInstanceOrIdentifierAreRefusedAndTheGameStartsAnyway)
{
    // Both calls answer true: the list takes entries unchecked, and the refusal comes at Start,
    // when each one is registered.
    ASSERT_TRUE(Game::AddStaticPlugin(nullptr, "Ghost"));
    ASSERT_TRUE(Game::AddStaticPlugin(&oPlugin, nullptr));
    Game* game = NewGame();
    LogRecorder log;
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Failed to register statically linked native plugin 0 (Ghost) : no instance found."), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Failed to register statically linked native plugin 1 : no identifier found."), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register all referenced native plugins !"), 1u);
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}

// A linked-in plug-in that throws where the AI runtime asks it: the library throws even in code built
// without exceptions, as a plug-in's code might.
class ThrowingPlugin : public RecordingPlugin
{
public:
    // Selects which call made during registration throws, so each point of failure gets a game of
    // its own.
    enum class Step
    {
        kPackages,
        kEngineTable,
        // Asked for its engine table at all.
        kEngineTableAsked
    };
    // Its engine table throws at the first callback it is given.
    class Table : public QelX::AIEngineAPI
    {
    public:
        // Reading past the end of an empty vector makes the library throw std::out_of_range.
        void RegisterCallback(std::uint32_t, QelX::AICallback) override { (void)std::vector<int>().at(1); }
    };

    explicit ThrowingPlugin(Step step) : RecordingPlugin("thrower", kEngineEventsVersion), eStep(step) {}
    QelX::AIEngineAPI* GetAIEngineAPI() override
    {
        if (eStep == Step::kEngineTableAsked)
            (void)std::vector<int>().at(1);
        // The table throws whatever the step is, so kEngineTable needs no test of its own here:
        // handing the table out is enough.
        return &oTable;
    }
    // The throw happens before the cast gets a value. In the other steps the count is 0, so the
    // plug-in offers no packages.
    std::uint32_t GetAIPackageCount() const override { return eStep == Step::kPackages ? std::uint32_t(std::vector<int>().at(1)) : 0; }

    Step eStep;
    Table oTable;
};

TEST_F(GameLifeCycleTest, AStaticPluginThatThrowsWhileItRegistersIsRefusedAndTheGameRuns)
{
    for (const ThrowingPlugin::Step step : {ThrowingPlugin::Step::kPackages, ThrowingPlugin::Step::kEngineTable, ThrowingPlugin::Step::kEngineTableAsked})
    {
        SCOPED_TRACE(int(step));
        // The static list outlasts a game. Without clearing it, the previous round's thrower,
        // already destroyed, would still be listed, and the new one would not be plug-in 0 as the
        // log lines expect.
        Game::RemoveStaticPlugins();
        ThrowingPlugin thrower(step);
        ASSERT_TRUE(Game::AddStaticPlugin(&thrower, "Thrower"));
        // Listed after the thrower on purpose: its registration shows that a failure does not end
        // the pass over the list.
        ASSERT_TRUE(Game::AddStaticPlugin(&oPlugin, "Recorder"));
        Game* game = NewGame();
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        EXPECT_TRUE(game->IsRunning());
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register statically linked native plugin 0 (Thrower)"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Registered statically linked native plugin 1 (Recorder)"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register all referenced native plugins !"), 1u);
        // Only the plug-in that registered hears the engine; the runtime keeps nothing of the other.
        EXPECT_EQ(game->GetNativePluginCount(), 1u);
        EXPECT_EQ(game->GetAIRuntime()->GetPluginCount(), 1u);
        EXPECT_EQ(game->GetAIRuntime()->GetPluginAt(0), &oPlugin);
        ASSERT_TRUE(game->Update());
        ASSERT_TRUE(game->Stop());
    }
}

TEST_F(GameLifeCycleTest, StopKeepsTheLoadedContentAndResetsTheRest)
{
    Game* game = NewGame();
    Scene* scene = NewScene("Level");
    game->AddReferencedScene("Level", 3);
    game->SetUserMainObjectModel(NewModel("Avatar"));
    ASSERT_TRUE(game->Start());
    game->GetPlayer(0)->SetScene(scene);
    // An object with a chosen ID, besides the two made at Start, so Stop has more to clear than
    // the user's own objects.
    game->CreateRuntimeObject(aModels[0], 0x80000100);
    ASSERT_TRUE(game->Update());

    ASSERT_TRUE(game->Stop());
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(game->GetFrameCounter(), 0u);
    EXPECT_EQ(game->GetPlayerCount(), 0u);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
    // The scene itself is content and stays referenced, while the objects placed in it are
    // removed.
    EXPECT_EQ(game->GetReferencedScene(scene->GetID()), scene);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetReferenceCount(), 2u);
    EXPECT_EQ(LiveObjectCount(), 0u);

    // It starts again at once.
    ASSERT_TRUE(game->Start());
    // The same ID as on any first start, because Stop set the ID counter back.
    EXPECT_EQ(game->GetPlayer(0)->GetMainObject()->GetID(), 0x80000008u);
}

TEST_F(GameLifeCycleTest, StopDropsThePreloadedAndQueuedFilesOfTheGame)
{
    Quorin::Testing::TempFolder folder;
    const String loaded(folder.Write("Loaded.bin", "old bytes").c_str());
    const String queued(folder.Write("Queued.bin", "queued").c_str());
    FileManager* files = pKernel->GetFileManager();
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(files->PreloadFile(loaded));
    // Loading finishes over time and shows up through Update, so the manager is polled until the
    // file is in.
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] {
        files->Update();
        return files->IsFileLoaded(loaded);
    }));
    // No Update follows before Stop, so one file is loaded and the other still waiting when the
    // game ends; both have to go.
    ASSERT_TRUE(files->PreloadFile(queued));

    ASSERT_TRUE(game->Stop());
    EXPECT_FALSE(files->IsFileLoaded(loaded));
    EXPECT_FALSE(files->IsFilePreloading(queued));
    EXPECT_EQ(files->GetCachedBytes(), 0u);
    // The next game reads the file as it is now.
    folder.Write("Loaded.bin", "new bytes");
    File file;
    ASSERT_TRUE(file.OpenForLoad(loaded.GetBuffer()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize()), "new bytes");
}

TEST_F(GameLifeCycleTest, PackPathsUseSlashesAndADirectory)
{
    struct Case
    {
        const char* pPath;
        const char* pFile;
        const char* pDirectory;
    };
    // The directory is what precedes the file name, final slash included, after backslashes are
    // turned: "C:\Games\Main.kpk" gives "C:/Games/". A path without a slash, even an empty one,
    // gives "./".
    const Case cases[] = {{"C:\\Games\\Main.kpk", "C:/Games/Main.kpk", "C:/Games/"},
                          {"/data/packs/Main.kpk", "/data/packs/Main.kpk", "/data/packs/"},
                          {"Main.kpk", "Main.kpk", "./"},
                          {"", "", "./"}};
    Game* game = NewGame();
    for (const Case& c : cases)
    {
        game->SetPackFilePath(c.pPath);
        EXPECT_EQ(game->GetPackFilePath(), c.pFile) << c.pPath;
        EXPECT_EQ(game->GetPackDirectory(), c.pDirectory) << c.pPath;
    }
}

TEST_F(GameLifeCycleTest, IdentityBeforeTheGameFileIsRead)
{
    Game* game = NewGame();
    EXPECT_EQ(game->GetName(), "Sample");
    EXPECT_EQ(game->GetUniqueIdentifier(), "cfcd208495d565ef66e7dff9f98764da");
    EXPECT_EQ(game->GetNativePluginFolder(), "Plugins/");
    EXPECT_EQ(game->GetSaveFormat(), 3u);
    // Empty until a pack path is set, which differs from setting an empty path: that gives "./".
    EXPECT_TRUE(game->GetPackDirectory().IsEmpty());
    EXPECT_NE(game->GetMessageManager(), nullptr);
    ASSERT_NE(game->GetAIRuntime(), nullptr);
    EXPECT_EQ(game->GetAIRuntime()->GetScriptAPI(), pKernel->GetAIScriptAPI());
    EXPECT_EQ(game->GetAIRuntime()->GetNativeAPI(), pKernel->GetAINativeAPI());
}

// Each greeting the user's script handler sends.
int Greet(lua_State* state)
{
    // Takes the first Lua argument, which must be a string or a number: for other types
    // lua_tostring answers null, which must not be appended to a std::string.
    Testing::Heard::Lines().push_back(std::string("greeted ") + lua_tostring(state, 1));
    return 0;
}

TEST_F(GameLifeCycleTest, AfterAStopAndRestartTheUsersScriptHandlersRunAgain)
{
    Resource* resource = nullptr;
    ASSERT_TRUE(Script::Create(resource));
    Script* script = static_cast<Script*>(resource);
    script->SetName("Greeter_Handler_onInit");
    // The Lua "and/or" pair works as a conditional: it sends 'by its class' if the handler runs
    // with "this" equal to the Greeter table, and 'elsewhere' if not.
    script->SetText("function Greeter.onInit ( )\n  greet ( this == Greeter and 'by its class' or 'elsewhere' )\nend\n");
    AIModel* model = NewAIModel("Greeter", {});
    ASSERT_TRUE(model->AddScriptHandler("onInit", script, 0));
    // Gives up the test's own reference once the model has the script; the handler still runs from
    // it in both rounds.
    script->Release();
    Game* game = NewGame();
    ASSERT_TRUE(game->AddUserAIModel(model));
    for (int run = 0; run < 2; ++run)
    {
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        // Has to come after Start and before the first Update, since onInit calls greet in that
        // frame. It is repeated in each round, so nothing relies on a registration surviving Stop.
        lua_register(game->GetAIRuntime()->GetLuaState(), "greet", &Greet);
        ASSERT_TRUE(game->Update());
        // A second frame shows that onInit runs once per start: the record still holds a single
        // greeting.
        ASSERT_TRUE(game->Update());
        EXPECT_EQ(TakeHeard(), Lines{"greeted by its class"}) << run;
        EXPECT_EQ(LogRecorder::CountBeginningWith("Registered AIModel 'Greeter'"), 1u);
        EXPECT_TRUE(LogRecorder::Warnings().empty());
        ASSERT_TRUE(game->Stop());
        EXPECT_FALSE(game->GetAIRuntime()->IsRegistered(model));
    }
}

TEST_F(GameLifeCycleTest, TheLastReleaseLogsTheAverageFrameRate)
{
    Game* game = NewGame();
    // Takes the game off the fixture's list, so that the Release below is the last one and the
    // fixture does not release it again.
    aGames.clear();
    LogRecorder log;
    game->Release();
    // Its script runtime goes with it.
    const std::vector<LogLine> expected = {{'M', 0, "Average FPS : 33.333334"}, {'M', 1, "Unregistered all AIModels"}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
    EXPECT_EQ(pKernel->GetGameFactory()->GetGameCount(), 0u);
}
}
}
