/*
 * Checks how a game creates objects at run time, numbers them, finds them by ID and destroys them
 * at once or at the end of a frame. The fixture supplies a new game and two models, a box and a
 * group of two boxes, and a small helper that creates objects under the next free ID unless given
 * another. The tests then compare the ID counter, the game's object table, the scenes and the
 * reference counts after a step. Automatic IDs begin at 0x80000008, so the order of creations
 * inside a test decides the literal IDs it expects.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::Lines;
using Testing::LogLine;
using Testing::LogRecorder;

// SetUp does not start the game; tests that rely on Update or on a main user call Start
// themselves.
class GameRuntimeObjectsTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pGame = NewGame();
        pBox = NewModel("Box");
        // A group of two boxes.
        pPair = NewModel("Pair", Object::kTypeGroup);
        // The same model is added twice, so a group made from it has two separate children and
        // uses three IDs.
        pPair->AddChildModel(pBox);
        pPair->AddChildModel(pBox);
    }

    Object* Create(ObjectModel* model, uint32 id = Game::kNextRuntimeObjectID) { return pGame->CreateRuntimeObject(model, id); }
    uint32 Used() const { return LiveObjectCount(); }

    Game* pGame = nullptr;
    ObjectModel* pBox = nullptr;
    ObjectModel* pPair = nullptr;
};

TEST_F(GameRuntimeObjectsTest, IDsCountUpFromTheFirstRuntimeIDAndGroupsNumberTheirChildren)
{
    // Stop also succeeds on a game that was not started, and numbering still begins at the first
    // runtime ID after it.
    ASSERT_TRUE(pGame->Stop());
    EXPECT_EQ(Create(pBox)->GetID(), 0x80000008u);
    EXPECT_EQ(Create(pBox)->GetID(), 0x80000009u);

    Object* pair = Create(pPair);
    ASSERT_NE(pair, nullptr);
    // The two boxes took 0x80000008 and 0x80000009, so the root gets 0x8000000A, its children B
    // and C in child order, and the next free ID is D.
    EXPECT_EQ(pair->GetID(), 0x8000000Au);
    const ObjectGroupAttributes* group = pair->GetGroupAttributes();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildCount(), 2u);
    EXPECT_EQ(group->GetChildAt(0)->GetID(), 0x8000000Bu);
    EXPECT_EQ(group->GetChildAt(1)->GetID(), 0x8000000Cu);
    EXPECT_EQ(group->GetChildAt(1)->GetParent(), pair);
    EXPECT_EQ(pGame->FindObject(0x8000000C, 0), group->GetChildAt(1));
    // Two boxes, one root and two children make five: children have table entries of their own.
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 5u);
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), 0x8000000Du);
    // The table holds the root; the group and the table hold each child.
    EXPECT_EQ(pair->GetReferenceCount(), 1u);
    EXPECT_EQ(group->GetChildAt(0)->GetReferenceCount(), 2u);
}

TEST_F(GameRuntimeObjectsTest, AnExplicitIDMovesTheCounterPastIt)
{
    // An explicit ID ahead of the counter moves it to that ID plus one, here 0x80000101. The lower
    // 0x80000050 is accepted but leaves the counter alone, so the next automatic ID is still
    // 0x80000101.
    EXPECT_EQ(Create(pBox, 0x80000100)->GetID(), 0x80000100u);
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), 0x80000101u);
    EXPECT_EQ(Create(pBox, 0x80000050)->GetID(), 0x80000050u);
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), 0x80000101u);
    EXPECT_EQ(Create(pBox)->GetID(), 0x80000101u);
}

TEST_F(GameRuntimeObjectsTest, RefusedCreationsSayWhy)
{
    struct Case
    {
        const char* pName;
        uint32 iID;
        const char* pWarning;
    };
    // 5 lacks the high bit that the runtime IDs carry; 0x80000200 is taken by the box created just
    // below.
    const Case cases[] = {
        {"scene ID", 5, "Trying to create a runtime object without the ID runtime flag... ignored"},
        {"taken ID", 0x80000200, "Could not create a runtime object : ID already in use..."},
    };
    // Occupies the ID for the second case. The live count taken after it is the baseline: a
    // refused creation must leave no half-made object behind.
    ASSERT_NE(Create(pBox, 0x80000200), nullptr);
    const uint32 used = Used();
    for (const Case& c : cases)
    {
        LogRecorder log;
        EXPECT_EQ(Create(pBox, c.iID), nullptr) << c.pName;
        // Ends the test if nothing was logged, since reading the first line of an empty list would
        // be invalid.
        ASSERT_FALSE(LogRecorder::Lines().empty()) << c.pName;
        EXPECT_EQ(LogRecorder::Lines()[0], (LogLine{'W', 1, c.pWarning})) << c.pName;
        EXPECT_EQ(Used(), used) << c.pName;
    }
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 1u);
}

// Scripts make empty runtime objects: without a model the object has no attributes.
TEST_F(GameRuntimeObjectsTest, WithoutAModelTheObjectIsEmpty)
{
    Object* empty = Create(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTypeFlags(), 0u);
    EXPECT_EQ(empty->GetModel(), nullptr);
    // An object without a model still enters the table under an ordinary runtime ID.
    EXPECT_EQ(pGame->FindObject(empty->GetID(), 0), empty);
}

// The counter used to wrap to IDs without the runtime flag, which could never be destroyed.
TEST_F(GameRuntimeObjectsTest, TheCounterDoesNotWrapPastTheLastID)
{
    // Taking 0xFFFFFFFE leaves 0xFFFFFFFF as the last automatic ID. The creation after that has to
    // fail instead of going on from 0.
    ASSERT_NE(Create(pBox, 0xFFFFFFFE), nullptr);
    EXPECT_EQ(Create(pBox)->GetID(), 0xFFFFFFFFu);
    LogRecorder log;
    EXPECT_EQ(Create(pBox), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not create a runtime object : no runtime ID left..."), 1u);
    // A group whose children find no ID left is taken back whole.
    ASSERT_TRUE(pGame->Stop());
    ASSERT_NE(Create(pBox, 0xFFFFFFFE), nullptr);
    // The root can still get 0xFFFFFFFF, but nothing is left for the children. The call returns
    // null, and the one table entry and one live object that remain are the box at 0xFFFFFFFE.
    EXPECT_EQ(Create(pPair), nullptr);
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 1u);
    EXPECT_EQ(Used(), 1u);
}

TEST_F(GameRuntimeObjectsTest, DestroyingANonRuntimeOrUnknownObject)
{
    LogRecorder log;
    // The second argument defers the destruction, the third takes a group's children along. An ID
    // without the runtime flag is refused in both modes with the same warning.
    EXPECT_FALSE(pGame->DestroyRuntimeObject(5, false, true));
    EXPECT_FALSE(pGame->DestroyRuntimeObject(5, true, true));
    const std::vector<LogLine> expected(2, LogLine{'W', 1, "Trying to delete a non-runtime object... ignored"});
    EXPECT_EQ(LogRecorder::Lines(), expected);
    EXPECT_FALSE(pGame->DestroyRuntimeObject(0x80000077, false, true));
    // For an unknown runtime ID the modes differ: at once it fails, deferred it returns true. The
    // result of a deferred call therefore does not tell whether the object exists.
    EXPECT_TRUE(pGame->DestroyRuntimeObject(0x80000077, true, true));
}

TEST_F(GameRuntimeObjectsTest, ImmediateDestructionLeavesTheSceneAndTheTable)
{
    Scene* scene = NewScene("Level");
    Object* box = Create(pBox);
    ASSERT_TRUE(scene->AddObject(box));
    box->SetRuntimeFlags(Object::kRuntimeActive, true);
    // The ID is kept because the box is gone after the destruction and must not be read then.
    const uint32 id = box->GetID();
    EXPECT_TRUE(pGame->DestroyRuntimeObject(id, false, true));
    EXPECT_EQ(pGame->FindObject(id, 0), nullptr);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(Used(), 0u);
}

TEST_F(GameRuntimeObjectsTest, GroupsGoWithTheirChildrenOrLeaveThemBehind)
{
    Scene* scene = NewScene("Level");
    Object* whole = Create(pPair);
    ASSERT_TRUE(scene->AddObject(whole));
    // Adding the root brings its two children into the scene as well.
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_TRUE(pGame->DestroyRuntimeObject(whole->GetID(), false, true));
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(Used(), 0u);

    Object* parent = Create(pPair);
    // Fetched beforehand, since the root and its group attributes no longer exist after the
    // destruction.
    Object* child = parent->GetGroupAttributes()->GetChildAt(0);
    ASSERT_TRUE(scene->AddObject(parent));
    // With the last argument false only the root goes. The children stay in the table and in the
    // scene, but lose both the parent pointer and the flag that goes with it.
    EXPECT_TRUE(pGame->DestroyRuntimeObject(parent->GetID(), false, false));
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 2u);
    EXPECT_EQ(pGame->FindObject(child->GetID(), 0), child);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->GetFlags() & Object::kFlagHasParent);
    EXPECT_EQ(child->GetScene(), scene);
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    EXPECT_EQ(Used(), 2u);
}

TEST_F(GameRuntimeObjectsTest, DeferredDestructionWaitsForTheEndOfTheFrame)
{
    ASSERT_TRUE(pGame->Start());
    Scene* scene = NewScene("Level");
    Object* pair = Create(pPair);
    scene->AddObject(pair);
    // Both IDs are read now: the group attributes vanish as soon as the destruction is queued, and
    // the objects themselves during Update.
    const uint32 pairID = pair->GetID();
    const uint32 childID = pair->GetGroupAttributes()->GetChildAt(0)->GetID();

    EXPECT_TRUE(pGame->DestroyRuntimeObject(pairID, true, true));
    // Still findable, marked, and no longer a group.
    EXPECT_EQ(pGame->FindObject(pairID, 0), pair);
    EXPECT_NE(pGame->FindObject(childID, 0), nullptr);
    EXPECT_TRUE(pair->GetRuntimeFlags() & Object::kRuntimeDestructionDeferred);
    EXPECT_EQ(pair->GetGroupAttributes(), nullptr);
    EXPECT_FALSE(pair->HasType(Object::kTypeGroup));
    // Queueing alone takes nothing out of the scene.
    EXPECT_EQ(scene->GetObjectCount(), 3u);

    // The children go with the root in this frame, although it stopped being a group when its
    // destruction was queued.
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(pGame->FindObject(pairID, 0), nullptr);
    EXPECT_EQ(pGame->FindObject(childID, 0), nullptr);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(Used(), 0u);
}

// A destruction still queued when the game stopped used to hit the object that got its ID next.
TEST_F(GameRuntimeObjectsTest, StoppingForgetsQueuedDestructions)
{
    // With this model set, Start gives the main user an avatar, which takes the first runtime ID.
    pGame->SetUserMainObjectModel(pBox);
    ASSERT_TRUE(pGame->Start());
    // The avatar has 0x80000008, so this box gets 0x80000009. After the restart numbering begins
    // again and the fresh box receives the same ID.
    Object* doomed = Create(pBox);
    EXPECT_TRUE(pGame->DestroyRuntimeObject(doomed->GetID(), true, true));
    ASSERT_TRUE(pGame->Stop());
    ASSERT_TRUE(pGame->Start());
    Object* avatar = pGame->GetPlayer(0)->GetMainObject();
    ASSERT_EQ(avatar->GetID(), 0x80000008u);
    Object* fresh = Create(pBox);
    ASSERT_EQ(fresh->GetID(), 0x80000009u);
    // A queue entry for 0x80000009 left over from before Stop would destroy the fresh box in this
    // frame.
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(pGame->FindObject(0x80000009, 0), fresh);
}

TEST_F(GameRuntimeObjectsTest, ForgottenObjectsLeaveAIVariablesAndQueuedMessages)
{
    AIModel* brain = NewAIModel("Brain", {"onHit"});
    pBox->AddAIModel(brain);
    // A second game is used here, because its user has an AI that can hold a variable.
    Game* game = NewGameWithUserAI({"onPing"});
    ASSERT_TRUE(game->Start());
    Object* box = game->CreateRuntimeObject(pBox, Game::kNextRuntimeObjectID);
    Object* other = game->CreateRuntimeObject(pBox, Game::kNextRuntimeObjectID);
    ASSERT_NE(box->GetAIController(), nullptr);

    // Values name objects through the current game, as while AI code runs.
    Kernel::GetInstance()->SetCurrentGame(game);
    AIVariable target;
    // One value naming the box goes to the user's AI and to the other box's AI, to compare what
    // each holds after the destruction.
    target.SetObjectValue(box);
    AIInstance* userAI = game->GetPlayer(0)->GetAIController()->GetInstanceAt(0);
    userAI->SetVariable("target", target);
    AIInstance* otherAI = other->GetAIController()->GetInstanceAt(0);
    otherAI->SetVariable("target", target);
    MessageManager* messages = game->GetMessageManager();
    // The handler name is pushed before the message is sent. One message is queued for the doomed
    // box and one for the other, and only the second may be delivered.
    messages->PushMessageArgumentString("onHit");
    messages->SendAIMessage(box->GetID(), "Brain", MessageManager::kKindObjectEvent);
    messages->PushMessageArgumentString("onHit");
    messages->SendAIMessage(other->GetID(), "Brain", MessageManager::kKindObjectEvent);

    EXPECT_EQ(target.GetObjectValue(), box);
    EXPECT_TRUE(game->DestroyRuntimeObject(box->GetID(), true, true));
    EXPECT_EQ(userAI->GetVariable("target")->GetType(), AIVariable::kTypeObject);
    // The variable stays an object variable, but ID 0 means that it names nothing.
    EXPECT_EQ(userAI->GetVariable("target")->GetObjectID(), 0u);
    // Only users' AI forget here; objects' AI learn of it with the script host. Meanwhile their
    // values still name the object, which no longer resolves once its destruction is pending.
    EXPECT_EQ(otherAI->GetVariable("target")->GetObjectID(), box->GetID());
    EXPECT_EQ(otherAI->GetVariable("target")->GetObjectValue(), nullptr);
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    ASSERT_TRUE(game->Update());
    // 2147483657 is 0x80000009, the second box; the first had 0x80000008.
    EXPECT_EQ(TakeHeard(), (Lines{"object 2147483657:onHit()"}));
}

TEST_F(GameRuntimeObjectsTest, FindObjectLooksInLoadedReferencedScenes)
{
    Scene* scene = NewScene("Level");
    Object* box = Create(pBox, 0x80000300);
    scene->AddObject(box);
    pGame->AddReferencedScene("Level", 0);
    // With a scene ID the search goes to that scene, with 0 to the game's own table.
    EXPECT_EQ(pGame->FindObject(0x80000300, scene->GetID()), box);
    EXPECT_EQ(pGame->FindObject(0x80000300, 0), box);
    EXPECT_EQ(pGame->FindObject(0x80000301, scene->GetID()), nullptr);
    // An unknown scene ID gives null although the table holds the object: the search does not fall
    // back to the table.
    EXPECT_EQ(pGame->FindObject(0x80000300, 1234), nullptr);
    scene->Clear();
    EXPECT_EQ(pGame->FindObject(0x80000300, scene->GetID()), nullptr);
}

TEST_F(GameRuntimeObjectsTest, TheNextIDIsRecomputedFromLiveAndQueuedObjects)
{
    Create(pBox, 0x80000400);
    Object* queued = Create(pBox, 0x80000500);
    pGame->DestroyRuntimeObject(queued->GetID(), true, true);
    pGame->DestroyRuntimeObject(0x80000400, false, true);
    // 0x80000400 is already gone, but 0x80000500 is only queued and still counts, so the next ID
    // is 0x80000501. Once the queue has been carried out nothing is left, and the counter returns
    // to the first runtime ID.
    pGame->UpdateNextRuntimeObjectID();
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), 0x80000501u);
    pGame->DestroyPendingRuntimeObjects();
    pGame->UpdateNextRuntimeObjectID();
    EXPECT_EQ(pGame->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
}

TEST_F(GameRuntimeObjectsTest, StopDestroysTheChildrenAGroupLeftBehind)
{
    Object* parent = Create(pPair);
    Object* child = parent->GetGroupAttributes()->GetChildAt(1);
    // This extra reference keeps the child readable after Stop. A count of 1 then shows that the
    // game gave up its own, and the Release below frees the child.
    child->AddRef();
    pGame->DestroyRuntimeObject(parent->GetID(), false, false);
    // The root is gone and no group leads to the two children any more, so Stop has to reach them
    // through the table.
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 2u);
    ASSERT_TRUE(pGame->Stop());
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(child->GetReferenceCount(), 1u);
    child->Release();
    EXPECT_EQ(Used(), 0u);
}
}
}
