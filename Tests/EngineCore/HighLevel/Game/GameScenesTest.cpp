/*
 * Checks how a game holds the scenes and models it refers to, and when it lets them go. The tests
 * begin with a started game that references the scene Level. Scenes are then filled, entered by
 * users, queued for release and emptied by Update or Stop, while reference counts show who still
 * holds them. Lookups by object ID must agree with what a scene contains at that moment. The last
 * tests turn to models: those forced to stay loaded, those merely referenced and those given to
 * users.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::LogRecorder;

class GameScenesTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pGame = NewGame();
        pLevel = NewScene("Level");
        pGame->AddReferencedScene("Level", 7);
        ASSERT_TRUE(pGame->Start());
    }

    Game* pGame = nullptr;
    Scene* pLevel = nullptr;
};

TEST_F(GameScenesTest, ASceneIsReferencedOnceByTheCrcOfItsName)
{
    EXPECT_EQ(pLevel->GetID(), Crc32::ComputeString("Level", 0));
    EXPECT_EQ(pGame->GetReferencedScene(pLevel->GetID()), pLevel);
    pGame->AddReferencedScene("Level", 9);
    EXPECT_EQ(pGame->GetReferencedSceneCount(), 1u);
    // One reference belongs to the test fixture and one to the game. Adding the same name again,
    // even with another number, adds neither an entry nor a reference.
    EXPECT_EQ(pLevel->GetReferenceCount(), 2u);

    // A scene without a file yet is referenced unloaded: its file is read when a user moves in.
    pGame->AddReferencedScene("Missing", 0);
    EXPECT_EQ(pGame->GetReferencedSceneCount(), 2u);
    Scene* missing = pGame->GetReferencedScene(Crc32::ComputeString("Missing", 0));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsLoaded());
}

TEST_F(GameScenesTest, AQueuedSceneIsEmptiedOnlyOnceNoLocalUserIsInIt)
{
    GamePlayer* user = pGame->GetPlayer(0);
    user->SetScene(pLevel);
    Object* prop = pGame->CreateRuntimeObject(NewModel("Prop"), Game::kNextRuntimeObjectID);
    pLevel->AddObject(prop);
    const uint32 propID = prop->GetID();

    // Still in use: left alone, and the request is dropped.
    pGame->QueueSceneForRelease(pLevel->GetID());
    // The scene is queued twice, and neither request may empty it while user 0 is inside.
    pGame->QueueSceneForRelease(pLevel->GetID());
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(pLevel->GetObjectCount(), 1u);
    user->SetScene(nullptr);
    // The user has left, but the earlier requests were dropped in the previous frame, so the prop
    // survives this one.
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(pGame->FindObject(propID, 0), prop);

    pGame->QueueSceneForRelease(pLevel->GetID());
    // No referenced scene has this ID; the unknown request must not disturb the release of Level.
    pGame->QueueSceneForRelease(0x1234);
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(pGame->FindObject(propID, 0), nullptr);
    EXPECT_EQ(pLevel->GetObjectCount(), 0u);
    EXPECT_FALSE(pLevel->IsLoaded());
    // The prop was the only runtime object, so releasing its scene brings the counter back to the
    // first ID.
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
    // The reference stays for a later use.
    EXPECT_EQ(pGame->GetReferencedScene(pLevel->GetID()), pLevel);
    EXPECT_EQ(pLevel->GetReferenceCount(), 2u);
    EXPECT_EQ(LiveObjectCount(), 0u);
}

// Objects found by ID are remembered; what leaves a scene, or whatever takes its ID, is seen at once.
TEST_F(GameScenesTest, AnObjectFoundByIDIsTheOneTheSceneHoldsNow)
{
    // Both objects get this one ID, so a stale answer for the first would show up as a wrong
    // result for the second.
    constexpr uint32 kID = 0x80000051;
    Scene* room = NewScene("Room");
    pGame->AddReferencedScene("Room", 0);
    ASSERT_TRUE(room->IsLoaded());
    const uint32 level = room->GetID();
    Object* first = pGame->CreateRuntimeObject(NewModel("First"), kID);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(room->AddObject(first));
    EXPECT_EQ(pGame->FindObject(kID, level), first);
    // The repeated lookup may be answered from memory and has to agree with the first.
    EXPECT_EQ(pGame->FindObject(kID, level), first);
    EXPECT_EQ(pGame->FindObject(kID + 1, level), nullptr);

    ASSERT_TRUE(pGame->DestroyRuntimeObject(kID, false, true));
    EXPECT_EQ(pGame->FindObject(kID, level), nullptr);

    Object* second = pGame->CreateRuntimeObject(NewModel("Second"), kID);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(room->AddObject(second));
    EXPECT_EQ(pGame->FindObject(kID, level), second);
    // The object leaves the scene but lives on in the game, so it can be added again below and
    // must then be found again.
    ASSERT_TRUE(room->RemoveObject(second, true));
    EXPECT_EQ(pGame->FindObject(kID, level), nullptr);
    ASSERT_TRUE(room->AddObject(second));
    EXPECT_EQ(pGame->FindObject(kID, level), second);

    // A scene emptied and unloaded holds nothing.
    room->Clear();
    EXPECT_EQ(pGame->FindObject(kID, level), nullptr);
}

TEST_F(GameScenesTest, ADistantUserDoesNotHoldAScene)
{
    GamePlayer* guest = pGame->CreatePlayer(Game::kAnyUserID, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    guest->SetScene(pLevel);
    // The guest entered the scene and is still in it, but a user that is not local does not count
    // as using it. The queued release therefore goes through.
    guest->SetLocal(false);
    EXPECT_FALSE(pGame->IsSceneUsed(pLevel->GetID()));
    pGame->QueueSceneForRelease(pLevel->GetID());
    ASSERT_TRUE(pGame->Update());
    EXPECT_FALSE(pLevel->IsLoaded());
}

TEST_F(GameScenesTest, StopEmptiesTheScenesAndTheLastReleaseGivesThemBack)
{
    pGame->GetPlayer(0)->SetScene(pLevel);
    // Stop unloads the scene and takes the user out, yet keeps the game's reference. Only
    // releasing the game gives it back, which brings the count from 2 to 1.
    ASSERT_TRUE(pGame->Stop());
    EXPECT_FALSE(pLevel->IsLoaded());
    EXPECT_EQ(pLevel->GetUserCount(), 0u);
    EXPECT_EQ(pLevel->GetReferenceCount(), 2u);
    // The game is taken off the fixture's list because the test releases it by hand.
    aGames.clear();
    pGame->Release();
    EXPECT_EQ(pLevel->GetReferenceCount(), 1u);
}

TEST_F(GameScenesTest, ModelsForcedToStayLoadedAreHeldOnce)
{
    ObjectModel* tree = NewModel("Tree");
    pGame->ForceModelToStayLoaded("Tree", true);
    pGame->ForceModelToStayLoaded("Tree", true);
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 1u);
    // One reference from the fixture and one from the game, however often the name is forced.
    EXPECT_EQ(tree->GetReferenceCount(), 2u);
    // No model named Rock was made. Lifting a hold that was not set does nothing, and asking for
    // one adds no entry.
    pGame->ForceModelToStayLoaded("Rock", false);
    pGame->ForceModelToStayLoaded("Rock", true);
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 1u);
    pGame->ForceModelToStayLoaded("Tree", false);
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 0u);
    EXPECT_EQ(tree->GetReferenceCount(), 1u);

    pGame->ForceModelToStayLoaded("Tree", true);
    // Stop lifts the holds too, without a matching call for each name.
    ASSERT_TRUE(pGame->Stop());
    EXPECT_EQ(pGame->GetStayLoadedModelCount(), 0u);
    EXPECT_EQ(tree->GetReferenceCount(), 1u);
}

TEST_F(GameScenesTest, ReferencedModelsAndResourcesCompareByKindAndName)
{
    pGame->AddReferencedModel("Tree");
    pGame->AddReferencedModel("Tree");
    EXPECT_TRUE(pGame->IsModelReferenced("Tree"));
    // Names must match in case and in full, so tree and Bar are not found. For a resource the kind
    // must match as well.
    EXPECT_FALSE(pGame->IsModelReferenced("tree"));
    pGame->AddReferencedResource(1, "Bark");
    EXPECT_TRUE(pGame->IsResourceReferenced(1, "Bark"));
    EXPECT_FALSE(pGame->IsResourceReferenced(2, "Bark"));
    EXPECT_FALSE(pGame->IsResourceReferenced(1, "Bar"));
}

TEST_F(GameScenesTest, UserModelsAreHeldByTheGame)
{
    AIModel* brain = NewAIModel("Brain", {});
    ObjectModel* avatar = NewModel("Avatar");
    EXPECT_FALSE(pGame->AddUserAIModel(nullptr));
    EXPECT_TRUE(pGame->AddUserAIModel(brain));
    EXPECT_EQ(brain->GetReferenceCount(), 2u);
    // Index 3 is past the end and is ignored; removing index 0 gives the reference back.
    pGame->RemoveUserAIModelAt(3);
    pGame->RemoveUserAIModelAt(0);
    EXPECT_EQ(brain->GetReferenceCount(), 1u);
    pGame->SetUserMainObjectModel(avatar);
    // Setting the model that is already set leaves the count at 2, and null returns it to 1.
    pGame->SetUserMainObjectModel(avatar);
    EXPECT_EQ(avatar->GetReferenceCount(), 2u);
    pGame->SetUserMainObjectModel(nullptr);
    EXPECT_EQ(avatar->GetReferenceCount(), 1u);
}
}
}
