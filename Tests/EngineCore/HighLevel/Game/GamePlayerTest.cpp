/*
 * Drives a live game through its users: defaults, draw order, cameras, scene changes, environment
 * variables and diffusion lists. A test builds a game, creates users by ID, changes them through
 * their setters and reads the result back from the user, the game or the scene. Scene messages are
 * checked through a recording AI, whose lines TakeHeard() hands over and which arrive when
 * Game::Update() runs, not when SetScene() is called. Reference counts are compared before and
 * after, so that a reference kept or dropped wrongly shows up as a wrong number.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <utility>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::Lines;

class GamePlayerTest : public GameTest
{
protected:
    // A started game whose users all run the same recording AI.
    Game* NewSceneGame(uint32 userCount)
    {
        // Start() makes user 0 with the recording AI, so the loop below begins at 1:
        // NewSceneGame(3) gives users 0, 1 and 2.
        Game* game = NewGameWithUserAI({"onUserEnterScene", "onUserLeaveScene"});
        EXPECT_TRUE(game->Start());
        // A user made by CreatePlayer() has no AI instances, so the model is added by hand.
        // Without it the extra users would record nothing and a check on what they hear would
        // prove nothing.
        for (uint32 i = 1; i < userCount; ++i)
            game->CreatePlayer(i, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID)->GetAIController()->AddAIModel(aAIModels[0]);
        return game;
    }

    // Keeps the order of the list, so a comparison tests the sorting as well as the membership.
    static std::vector<uint32> IDs(const Array<GamePlayer*, kMemoryTagMisc>& users)
    {
        std::vector<uint32> ids;
        for (const GamePlayer* user : users)
            ids.push_back(user->GetID());
        return ids;
    }

    // Reads the scene's own list of users rather than each user's scene ID, which can be set
    // without the scene being told.
    static std::vector<uint32> PresentUsers(const Scene* scene)
    {
        std::vector<uint32> ids;
        for (uint32 i = 0; i < scene->GetUserCount(); ++i)
            ids.push_back(scene->GetUserAt(i));
        return ids;
    }
};

TEST_F(GamePlayerTest, ANewUserHasItsDefaults)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(4, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetID(), 4u);
    EXPECT_EQ(user->GetGame(), game);
    EXPECT_EQ(user->GetReferenceCount(), 1u);
    // Compared as a whole value, so a new user that also carried another flag, such as
    // kFlagDistant, would fail here.
    EXPECT_EQ(user->GetFlags(), GamePlayer::kFlagRenderingEnabled);
    EXPECT_TRUE(user->IsLocal());
    EXPECT_TRUE(user->IsRenderingEnabled());
    EXPECT_EQ(std::vector<float>(user->GetViewport(), user->GetViewport() + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(user->GetRenderPriority(), 127u);
    EXPECT_EQ(user->GetClearMode(), 0u);
    EXPECT_EQ(user->GetDisplayIndex(), 0u);
    EXPECT_EQ(user->GetSceneID(), 0u);
    EXPECT_EQ(user->GetEnvironment().sName, "Default");
    EXPECT_EQ(user->GetEnvironment().iStatus, 0u);
    EXPECT_EQ(user->GetLocalSoundSourceRolloffFactor(), 1.0f);
    ASSERT_NE(user->GetHUDTree(), nullptr);
    // The tree returns its user as a HUDUser, so the pointer is converted to that type before the
    // two are compared.
    EXPECT_EQ(user->GetHUDTree()->GetUser(), static_cast<HUDUser*>(user));
    ASSERT_NE(user->GetAIController(), nullptr);
    EXPECT_EQ(user->GetAIController()->GetUser(), user);
    // Only the main user gets the game's models.
    EXPECT_EQ(user->GetMainObject(), nullptr);
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 0u);
}

TEST_F(GamePlayerTest, RenderOrderIsDisplayThenHigherPriorityThenLowerID)
{
    Game* game = NewGame();
    GamePlayer* users[5];
    for (uint32 i = 0; i < 5; ++i)
        users[i] = game->CreatePlayer(i, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    users[3]->SetRenderPriority(200);
    // User 3 rises from the default 127 to 200 and goes first. The other four tie at 127 and fall
    // back to ascending ID.
    EXPECT_EQ(IDs(game->GetRenderPlayers()), (std::vector<uint32>{3, 0, 1, 2, 4}));
    users[0]->SetDisplayIndex(1);
    users[4]->SetRenderPriority(10);
    // The display outranks the priority: user 0 on display 1 goes last, behind even user 4 with
    // its priority of 10 on display 0.
    EXPECT_EQ(IDs(game->GetRenderPlayers()), (std::vector<uint32>{3, 1, 2, 4, 0}));

    // Distant users are neither drawn nor stepped.
    users[1]->SetLocal(false);
    EXPECT_EQ(IDs(game->GetRenderPlayers()), (std::vector<uint32>{3, 2, 4, 0}));
    // This list runs by ID, not by draw order: user 0 is first here although it is drawn last.
    EXPECT_EQ(IDs(game->GetLocalPlayers()), (std::vector<uint32>{0, 2, 3, 4}));
    EXPECT_TRUE(users[1]->GetFlags() & GamePlayer::kFlagDistant);
    users[1]->SetLocal(true);
    EXPECT_EQ(IDs(game->GetLocalPlayers()), (std::vector<uint32>{0, 1, 2, 3, 4}));

    // Negative means drawn earlier. User 3 (priority 200) precedes user 1 (127), user 0 on display
    // 1 follows user 1 on display 0, and a user compared with itself gives 0.
    EXPECT_LT(Game::ComparePlayers(users[3], users[1]), 0);
    EXPECT_GT(Game::ComparePlayers(users[0], users[1]), 0);
    EXPECT_EQ(Game::ComparePlayers(users[2], users[2]), 0);
}

TEST_F(GamePlayerTest, CamerasKeepOnlyObjectsWithTheCameraAttribute)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    Object* camera = game->CreateRuntimeObject(NewModel("Eye", Object::kTypeCamera), Game::kNextRuntimeObjectID);
    Object* box = game->CreateRuntimeObject(NewModel("Box"), Game::kNextRuntimeObjectID);

    user->SetActiveCamera(camera);
    EXPECT_EQ(user->GetActiveCamera(), camera);
    EXPECT_TRUE(camera->IsActive());
    // One reference was there from creation and the user's active camera adds the second.
    EXPECT_EQ(camera->GetReferenceCount(), 2u);
    // An object that is no camera is not merely ignored: the slot becomes empty and the previous
    // camera's reference is given back.
    user->SetActiveCamera(box);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(camera->GetReferenceCount(), 1u);

    user->SetDefaultCamera(box);
    EXPECT_EQ(user->GetDefaultCamera(), nullptr);
    user->SetDefaultCamera(camera);
    EXPECT_EQ(user->GetDefaultCamera(), camera);
    EXPECT_TRUE(camera->GetFlags() & Object::kFlagUserObject);
    user->SetMainObject(box);
    EXPECT_EQ(user->GetMainObject(), box);
    EXPECT_TRUE(box->GetFlags() & Object::kFlagUserObject);
    user->SetLocalSoundSourceObject(box);
    // One reference from creation, one as main object and one as sound source make 3. The two
    // refused attempts to use the box as a camera left none behind.
    EXPECT_EQ(box->GetReferenceCount(), 3u);
}

TEST_F(GamePlayerTest, EnteringASceneBringsTheUsersObjectsAndAnnouncesItToOthersOnly)
{
    Game* game = NewSceneGame(2);
    Scene* scene = NewScene("Level");
    Object* avatar = game->CreateRuntimeObject(NewModel("Avatar"), Game::kNextRuntimeObjectID);
    Object* eye = game->CreateRuntimeObject(NewModel("Eye", Object::kTypeCamera), Game::kNextRuntimeObjectID);
    GamePlayer* first = game->GetPlayer(0);
    GamePlayer* second = game->GetPlayer(1);
    // Both objects are attached while the user is in no scene, so it is SetScene() that has to
    // bring them in.
    second->SetMainObject(avatar);
    second->SetDefaultCamera(eye);

    // The callback is a plain function pointer, so its lambda cannot capture, but it can use a
    // static local. The list outlives the test body and is therefore cleared first, or a repeated
    // run would start with old entries.
    static std::vector<std::pair<uint32, uint32>> changes;
    changes.clear();
    game->SetUserSceneChangedCallback([](GamePlayer* user, void*) { changes.emplace_back(user->GetID(), user->GetSceneID()); }, nullptr);

    first->SetScene(scene);
    second->SetScene(scene);
    // Checked before any Update(): the callback runs within SetScene(), and by then the user
    // already reports the new scene ID.
    EXPECT_EQ(changes, (std::vector<std::pair<uint32, uint32>>{{0, scene->GetID()}, {1, scene->GetID()}}));
    EXPECT_EQ(second->GetScene(), scene);
    EXPECT_EQ(PresentUsers(scene), (std::vector<uint32>{0, 1}));
    EXPECT_EQ(avatar->GetScene(), scene);
    EXPECT_TRUE(avatar->IsActive());
    EXPECT_EQ(eye->GetScene(), scene);
    EXPECT_EQ(scene->GetActiveCamera(), eye);
    // One reference from creation and one for each of the two users inside.
    EXPECT_EQ(scene->GetReferenceCount(), 3u);

    // Posted for the next frame, to the user that was there.
    EXPECT_TRUE(TakeHeard().empty());
    ASSERT_TRUE(game->Update());
    // The number before the colon is the user that hears, the one in brackets the user that came.
    // User 1 is not told of its own arrival, and user 0 entered an empty scene, so there is a
    // single line.
    EXPECT_EQ(TakeHeard(), Lines{"0:onUserEnterScene(1)"});
    // A further frame must stay silent, which shows that an arrival already announced is not
    // announced again.
    ASSERT_TRUE(game->Update());
    EXPECT_TRUE(TakeHeard().empty());
}

TEST_F(GamePlayerTest, OthersHearOfAUserLeavingOnceAndTheLastLocalUserDeactivatesTheScene)
{
    Game* game = NewSceneGame(3);
    Scene* scene = NewScene("Level");
    Scene* elsewhere = NewScene("Elsewhere");
    for (uint32 i = 0; i < 3; ++i)
        game->GetPlayer(i)->SetScene(scene);
    // The prop belongs to no user, so its active state shows what happens to the scene itself and
    // not to some user's objects.
    Object* prop = game->CreateRuntimeObject(NewModel("Prop"), Game::kNextRuntimeObjectID);
    scene->AddObject(prop);
    prop->SetRuntimeFlags(Object::kRuntimeActive, true);
    ASSERT_TRUE(game->Update());
    // Throws away the arrival messages, so that the next check sees departures alone.
    TakeHeard();

    game->GetPlayer(2)->SetScene(elsewhere);
    ASSERT_TRUE(game->Update());
    // Users 0 and 1 stayed and hear it once each. User 2 has gone and hears nothing of its own
    // departure.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onUserLeaveScene(2)", "1:onUserLeaveScene(2)"}));
    EXPECT_EQ(PresentUsers(scene), (std::vector<uint32>{0, 1}));
    ASSERT_TRUE(game->Update());
    EXPECT_TRUE(TakeHeard().empty());

    // User 1 is still local and present, so the prop stays active. It is deactivated when user 1
    // leaves too.
    game->GetPlayer(0)->SetScene(nullptr);
    EXPECT_TRUE(prop->IsActive());
    game->GetPlayer(1)->SetScene(nullptr);
    EXPECT_FALSE(prop->IsActive());
    EXPECT_EQ(game->GetPlayer(1)->GetSceneID(), 0u);
}

TEST_F(GamePlayerTest, UsersCreatedInASceneWithoutAnnouncementAreNoticedByThePresenceStep)
{
    Game* game = NewSceneGame(2);
    Scene* scene = NewScene("Level");
    game->GetPlayer(0)->SetScene(scene);
    // The game manager places distant users by scene ID alone.
    game->GetPlayer(1)->SetLocal(false);
    // Sets the ID without going through SetScene(), so nothing is announced at this point. The
    // arrival has to be found during Update().
    game->GetPlayer(1)->SetSceneID(scene->GetID());
    // Two frames leave room for one to notice the arrival and the next to deliver the message. A
    // single line after both also shows that it was not announced twice.
    ASSERT_TRUE(game->Update());
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onUserEnterScene(1)"});
    EXPECT_EQ(PresentUsers(scene), (std::vector<uint32>{0, 1}));
    // Destroying a user counts as leaving its scene, so user 0 hears the same message as for an
    // ordinary departure.
    game->DestroyPlayer(1);
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onUserLeaveScene(1)"});
}

TEST_F(GamePlayerTest, WithoutItsOwnCameraAUserTakesTheScenesCamera)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    Scene* scene = NewScene("Level");
    Object* camera = game->CreateRuntimeObject(NewModel("Eye", Object::kTypeCamera), Game::kNextRuntimeObjectID);
    ASSERT_TRUE(scene->AddObject(camera));
    ASSERT_TRUE(scene->SetDefaultCamera(camera));
    user->SetScene(scene);
    // The user has no default camera of its own, so entering made the scene's default camera its
    // active one.
    EXPECT_EQ(user->GetActiveCamera(), camera);
    user->ApplyCameraToScene();
    EXPECT_EQ(scene->GetActiveCamera(), camera);
    // Leaving drops the active camera.
    user->SetScene(nullptr);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
}

TEST_F(GamePlayerTest, ViewSettings)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    // The values are x, y, width and height as fractions of the target, so this is one half of it
    // at full height.
    const float half[4] = {0.5f, 0.0f, 0.5f, 1.0f};
    user->SetViewport(half);
    EXPECT_EQ(std::vector<float>(user->GetViewport(), user->GetViewport() + 4), std::vector<float>(half, half + 4));
    // Null is a valid argument and restores the full viewport.
    user->SetViewport(nullptr);
    EXPECT_EQ(std::vector<float>(user->GetViewport(), user->GetViewport() + 4), (std::vector<float>{0, 0, 1, 1}));
    user->EnableRendering(false);
    EXPECT_FALSE(user->IsRenderingEnabled());
    user->SetClearMode(2);
    EXPECT_EQ(user->GetClearMode(), 2u);
    user->SetLocalSoundSourceRolloffFactor(-3.0f);
    user->SetLocalSoundSourceReferenceDistance(0.25f);
    // The factor of -3 is raised to 0, while the reference distance of 0.25 is kept as given.
    EXPECT_EQ(user->GetLocalSoundSourceRolloffFactor(), 0.0f);
    EXPECT_EQ(user->GetLocalSoundSourceReferenceDistance(), 0.25f);
}

TEST_F(GamePlayerTest, EnvironmentVariables)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    // Asking for an unknown name creates a nil variable, so the caller gets a usable pointer. The
    // lookup thus changes the environment, as the count of 2 further down shows.
    AIVariable* missing = user->GetEnvironmentVariable("missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetType(), AIVariable::kTypeNil);

    AIVariable name;
    name.SetStringValue("Ada");
    AIVariable* stored = user->SetEnvironmentVariable("name", name);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetStringValue(), "Ada");
    name.SetNumberValue(3.0f);
    EXPECT_EQ(user->SetEnvironmentVariable("name", name)->GetNumberValue(), 3.0f);
    // The entries are "missing", made by the lookup, and "name". Setting "name" a second time
    // replaced its value and type without adding an entry.
    EXPECT_EQ(user->GetEnvironment().oVariables.GetCount(), 2u);

    user->UnsetEnvironmentVariable("missing");
    EXPECT_EQ(user->GetEnvironment().oVariables.GetCount(), 1u);
    // Only one variable is left, so index 5 is out of range and must change nothing. Index 0 then
    // removes the last one.
    user->UnsetEnvironmentVariableAt(5);
    user->UnsetEnvironmentVariableAt(0);
    EXPECT_EQ(user->GetEnvironment().oVariables.GetCount(), 0u);
    (void)user->GetEnvironmentVariable("a");
    user->ClearEnvironment();
    EXPECT_EQ(user->GetEnvironment().oVariables.GetCount(), 0u);

    // The main user starts from a copy of the game's template, which later changes do not reach.
    game->GetEnvironmentTemplateVariable("lives")->SetNumberValue(3.0f);
    // Start() copies the template with "lives" at 3. Raising the template to 9 afterwards leaves
    // the main user at 3.
    ASSERT_TRUE(game->Start());
    GamePlayer* main = game->GetPlayer(0);
    game->GetEnvironmentTemplateVariable("lives")->SetNumberValue(9.0f);
    EXPECT_EQ(main->GetEnvironmentVariable("lives")->GetNumberValue(), 3.0f);
}

TEST_F(GamePlayerTest, EnvironmentVariablesAreSavedAndLoadedThroughTheHost)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    // With no host callback set, both directions report failure.
    EXPECT_FALSE(user->SaveEnvironmentVariable("score"));
    EXPECT_FALSE(user->LoadEnvironmentVariable("score"));

    static std::vector<std::string> calls;
    calls.clear();
    game->SetSaveEnvironmentVariableCallback(
        [](GamePlayer* u, const String& environment, const String& variable, void*) {
            calls.push_back("save " + std::to_string(u->GetID()) + " " + environment.GetBuffer() + "." + variable.GetBuffer());
            // The two callbacks return different results, so the checks below show that each call
            // hands the host's own answer back to its caller.
            return true;
        },
        nullptr);
    game->SetLoadEnvironmentVariableCallback(
        [](GamePlayer*, const String& environment, const String& variable, void*) {
            calls.push_back(std::string("load ") + environment.GetBuffer() + "." + variable.GetBuffer());
            return false;
        },
        nullptr);
    EXPECT_TRUE(user->SaveEnvironmentVariable("score"));
    EXPECT_FALSE(user->LoadEnvironmentVariable("level"));
    EXPECT_EQ(calls, (std::vector<std::string>{"save 0 Default.score", "load Default.level"}));
}

TEST_F(GamePlayerTest, DiffusionListChangesAreFlagged)
{
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    // The list is still empty, so emptying it changes nothing and must not raise the flag.
    user->EmptyDiffusionList();
    EXPECT_FALSE(user->HasDiffusionListChanged());
    EXPECT_TRUE(user->AddUserToDiffusionList(3));
    EXPECT_TRUE(user->AddUserToDiffusionList(5));
    EXPECT_TRUE(user->HasDiffusionListChanged());
    user->ClearDiffusionListChanged();
    // User 3 is already listed: the call still returns true, but the list is unchanged and the
    // flag stays down.
    EXPECT_TRUE(user->AddUserToDiffusionList(3));
    EXPECT_FALSE(user->HasDiffusionListChanged());
    // Removing an absent user is harmless and does not count as a change.
    user->RemoveUserFromDiffusionList(9);
    EXPECT_FALSE(user->HasDiffusionListChanged());
    user->RemoveUserFromDiffusionList(3);
    EXPECT_TRUE(user->HasDiffusionListChanged());
    ASSERT_EQ(user->GetDiffusionList().GetCount(), 1u);
    EXPECT_EQ(user->GetDiffusionList()[0], 5u);
    user->ClearDiffusionListChanged();
    // User 5 is still in the list, so this time emptying it is a real change.
    user->EmptyDiffusionList();
    EXPECT_TRUE(user->HasDiffusionListChanged());
    EXPECT_EQ(user->GetDiffusionList().GetCount(), 0u);
}

// A user destroyed while still in its scene used to keep the scene's reference for ever.
TEST_F(GamePlayerTest, DestroyingAUserInASceneGivesTheSceneBack)
{
    Game* game = NewGame();
    Scene* scene = NewScene("Level");
    game->CreatePlayer(2, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID)->SetScene(scene);
    // One reference from creation and one held by the user. DestroyPlayer() has to give back the
    // second without SetScene(nullptr) being called first.
    EXPECT_EQ(scene->GetReferenceCount(), 2u);
    game->DestroyPlayer(2);
    EXPECT_EQ(scene->GetReferenceCount(), 1u);
}
}
}
