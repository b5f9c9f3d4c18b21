/*
 * Pins down what a scene promises about its contents: which ID an object gets, who holds
 * references to it, and how tags, users, zones, pausing, clearing and stepping behave. Tests build
 * scenes and objects with the fixture's helpers, act through the scene's calls and compare IDs,
 * counts and logged lines. Reference counts serve as the evidence of ownership: a fixture object
 * starts at 1, its scene adds 1 and a tag adds 1 more. The message tests use a game with two
 * scenes, where queued AI messages are heard after an explicit flush. The last tests cover AI
 * models and model sharing.
 */
#include "Tests/Support/SceneTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::SceneTest;

// OR-ing this bit into a small number gives a runtime ID, so 5 becomes 0x80000005. It is the top
// bit, which makes runtime IDs compare greater than scene IDs that lack it.
constexpr uint32 kRuntime = Object::kRuntimeIDFlag;

// Runs both ways of adding against the same starting scene. AddObject renumbers a scene object, so
// 77 becomes 2, but leaves a runtime ID alone. AddObjectInternal with its second argument false
// keeps whatever ID the object brings and refuses 0 or an ID already taken.
TEST_F(SceneTest, AddingObjectsGivesSceneObjectsFreshIDsAndKeepsRuntimeIDs)
{
    struct Case
    {
        const char* pName;
        uint32 iID;
        bool bInternal;
        // Read just when bInternal is true, as AddObject takes no such argument.
        bool bNewID;
        bool bAdded;
        // The ID the object carries after the call. A refused object keeps the one it came with.
        uint32 iExpectedID;
        // The counter after the call. It stands at 2 after the setup and moves to 3 when a scene
        // object is numbered; a kept ID of 40 leaves it at 2.
        uint32 iNextID;
        const char* pWarning;
    };
    // Each case starts from a scene holding the scene object 1 and the runtime object 0x80000007.
    const Case cases[] = {
        {"scene object without ID", 0, false, false, true, 2, 3, nullptr},
        {"scene object with an ID of its own", 77, false, false, true, 2, 3, nullptr},
        {"runtime object", kRuntime | 5, false, false, true, kRuntime | 5, 2, nullptr},
        {"runtime object whose ID is taken", kRuntime | 7, false, false, false, kRuntime | 7, 2, nullptr},
        {"kept ID already taken", 1, true, false, false, 1, 2, nullptr},
        {"kept ID 0", 0, true, false, false, 0, 2, "Skipping object with invalid ID"},
        {"kept ID free", 40, true, false, true, 40, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Scene* scene = NewScene(c.pName);
        Object* first = New();
        Object* runtime = New(0, kRuntime | 7);
        // The scene object must go in while the counter is still 1, since the table counts on it
        // taking ID 1.
        ASSERT_TRUE(scene->AddObject(first));
        ASSERT_TRUE(scene->AddObject(runtime));
        ASSERT_EQ(first->GetID(), 1u);
        Object* object = New(0, c.iID);

        LogRecorder log;
        EXPECT_EQ(c.bInternal ? scene->AddObjectInternal(object, c.bNewID) : scene->AddObject(object), c.bAdded);
        EXPECT_EQ(object->GetID(), c.iExpectedID);
        EXPECT_EQ(scene->GetNextObjectID(), c.iNextID);
        EXPECT_EQ(object->GetScene(), c.bAdded ? scene : nullptr);
        // The two objects of the setup are always there; a refusal must leave the count at 2.
        EXPECT_EQ(scene->GetObjectCount(), c.bAdded ? 3u : 2u);
        // Looked up again after the call, because a clash over ID 1 or 0x80000007 must not push
        // out the object that already holds it.
        EXPECT_EQ(scene->FindObject(1), first);
        EXPECT_EQ(scene->FindObject(kRuntime | 7), runtime);
        // A refused object has no entry to find: its ID belongs to another object or is 0.
        if (c.bAdded)
        {
            EXPECT_EQ(scene->FindObject(c.iExpectedID), object);
        }
        // A null pWarning means that nothing at all may be logged. A taken ID is refused silently,
        // while ID 0 gives a warning.
        const std::vector<LogLine> warnings = c.pWarning ? std::vector<LogLine>{{'W', 0, c.pWarning}} : std::vector<LogLine>{};
        EXPECT_EQ(LogRecorder::Lines(), warnings);
    }
}

// Adds objects in the order 0x80000009, 0x80000003, 1 and expects to read them back as 1,
// 0x80000003, 0x80000009, so the index follows the ID and not the order of insertion.
TEST_F(SceneTest, ObjectsAreVisitedInAscendingIDOrder)
{
    Scene* scene = NewScene("Level");
    for (uint32 id : {kRuntime | 9, kRuntime | 3})
        scene->AddObject(New(0, id));
    scene->AddObject(New());
    ASSERT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_EQ(scene->GetObjectAt(0)->GetID(), 1u);
    EXPECT_EQ(scene->GetObjectAt(1)->GetID(), kRuntime | 3);
    EXPECT_EQ(scene->GetObjectAt(2)->GetID(), kRuntime | 9);
}

// Adding a group brings its two children along, numbered after it: the group gets 1 and the first
// child 2. Removal either takes the whole family out or frees the children, which then stay in the
// scene without a parent.
TEST_F(SceneTest, AGroupComesWithItsChildrenAndLeavesThemOnlyWhenNotRecursive)
{
    for (bool recursive : {true, false})
    {
        SCOPED_TRACE(recursive ? "recursive" : "alone");
        Scene* scene = NewScene(recursive ? "Recursive" : "Alone");
        Object* group = NewGroup(2);
        Object* child = group->GetGroupAttributes()->GetChildAt(0);
        child->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
        group->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
        ASSERT_TRUE(scene->AddObject(group));
        EXPECT_EQ(scene->GetObjectCount(), 3u);
        EXPECT_EQ(group->GetID(), 1u);
        EXPECT_EQ(child->GetID(), 2u);
        const Vector3 placement = child->GetTransform().QueryGlobalTranslation();
        // The group's (10, 0, 0) plus the child's own (1, 2, 3) gives (11, 2, 3). The value is
        // kept to compare after the removal.
        EXPECT_EQ(placement, Vector3(11.0f, 2.0f, 3.0f));

        EXPECT_TRUE(scene->RemoveObject(group, recursive));
        EXPECT_EQ(group->GetScene(), nullptr);
        // Three objects went in. A recursive removal leaves none, the other one leaves the two
        // children.
        EXPECT_EQ(scene->GetObjectCount(), recursive ? 0u : 2u);
        EXPECT_EQ(child->GetScene(), recursive ? nullptr : scene);
        EXPECT_EQ(child->GetParent(), recursive ? group : nullptr);
        // Holds in both passes. A child that loses its parent must take over the group's offset of
        // 10 along x, or it would jump back to (1, 2, 3).
        EXPECT_EQ(child->GetTransform().QueryGlobalTranslation(), placement);
        // The scene has given its reference back, and children that still name the group as parent
        // do not add one.
        EXPECT_EQ(group->GetReferenceCount(), 1u);
    }
}

// An object belongs to one scene at a time, and that scene holds one reference however often the
// object is added.
TEST_F(SceneTest, AnObjectMovesBetweenScenesAndIsAddedOnce)
{
    Scene* scene = NewScene("Level");
    Scene* other = NewScene("Other");
    Object* box = New(0, kRuntime | 4);
    ASSERT_TRUE(scene->AddObject(box));
    // Adding again reports success but changes neither the count nor the references, so a caller
    // can't tell from the result whether the object was new.
    EXPECT_TRUE(scene->AddObject(box));
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(box->GetReferenceCount(), 2u);
    ASSERT_TRUE(other->AddObject(box));
    // Adding to the second scene takes the object out of the first without an explicit
    // RemoveObject.
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(other->FindObject(kRuntime | 4), box);
    // Still 2, the fixture's and one scene's: the first scene's reference went when the second
    // took its own.
    EXPECT_EQ(box->GetReferenceCount(), 2u);
}

TEST_F(SceneTest, RemovingWhatIsNotInTheSceneWarns)
{
    Scene* scene = NewScene("Level");
    Object* stranger = New(0, kRuntime | 0x2A);
    LogRecorder log;
    // Null is refused without a log line, both here and when adding. The one warning expected
    // below comes from the stranger.
    EXPECT_FALSE(scene->RemoveObject(nullptr, true));
    EXPECT_FALSE(scene->AddObject(nullptr));
    EXPECT_FALSE(scene->RemoveObject(stranger, false));
    // The ID is printed as eight hexadecimal digits: the runtime bit with 0x2A gives 8000002a.
    const std::vector<LogLine> expected = {{'W', 0, "Trying to remove an object which is not in the scene (ID:8000002a)"}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
}

TEST_F(SceneTest, TagsNameOneObjectEachAndHoldOneReference)
{
    Scene* scene = NewScene("Level");
    const std::vector<Object*> objects = AddNew(scene, 2);
    Object* a = objects[0];
    Object* b = objects[1];
    // Traces the tags step by step. "hero" on object 1 adds one reference, and setting it again
    // adds none. Object 2 can't have it while object 1 does. Giving object 1 the tag "boss"
    // replaces "hero", so its count stays at 3 and "hero" becomes free for object 2. ID 99 names
    // no object and fails without a warning.
    struct Case
    {
        const char* pTag;
        uint32 iObjectID;
        bool bResult;
        uint32 iRefsA;
        uint32 iRefsB;
        // The tag that object 1 answers to after the case, whichever object the case was about.
        const char* pTagOfA;
        const char* pWarning;
    };
    // Applied in order: every case starts where the one before left.
    const Case cases[] = {
        {"hero", 1, true, 3, 2, "hero", nullptr},
        {"hero", 1, true, 3, 2, "hero", nullptr},
        {"hero", 2, false, 3, 2, "hero", "Tag 'hero' already in use"},
        {"boss", 1, true, 3, 2, "boss", nullptr},
        {"ghost", 99, false, 3, 2, "boss", nullptr},
        {"hero", 2, true, 3, 3, "boss", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pTag) + " -> " + std::to_string(c.iObjectID));
        // A new recorder for each case: the expected list holds at most this case's warning, so
        // lines of earlier cases must not be carried over.
        LogRecorder log;
        EXPECT_EQ(scene->SetObjectTag(c.pTag, c.iObjectID), c.bResult);
        EXPECT_EQ(a->GetReferenceCount(), c.iRefsA);
        EXPECT_EQ(b->GetReferenceCount(), c.iRefsB);
        EXPECT_EQ(std::string(scene->GetObjectTag(a).GetBuffer()), c.pTagOfA);
        const std::vector<LogLine> warnings = c.pWarning ? std::vector<LogLine>{{'W', 1, c.pWarning}} : std::vector<LogLine>{};
        EXPECT_EQ(LogRecorder::Lines(), warnings);
    }
    EXPECT_EQ(scene->FindTaggedObject("boss"), a);
    EXPECT_EQ(scene->FindTaggedObject("hero"), b);
    EXPECT_EQ(scene->FindTaggedObject("ghost"), nullptr);

    // Removing an unknown tag is allowed and must leave the counts of both objects as they are.
    scene->RemoveObjectTag("nothing");
    scene->RemoveObjectTag("boss");
    EXPECT_EQ(a->GetReferenceCount(), 2u);
    // An object without a tag answers with an empty string.
    EXPECT_EQ(scene->GetObjectTag(a).GetCharCount(), 0u);
    // An object leaving the scene takes its tag with it.
    EXPECT_TRUE(scene->RemoveObject(b, false));
    EXPECT_EQ(scene->FindTaggedObject("hero"), nullptr);
    // Down from 3 to 1: leaving the scene gave back both the scene's reference and the tag's.
    EXPECT_EQ(b->GetReferenceCount(), 1u);
}

TEST_F(SceneTest, RemoveAllTagsReleasesEveryTaggedObjectOnce)
{
    Scene* scene = NewScene("Level");
    const std::vector<Object*> objects = AddNew(scene, 2);
    Object* a = objects[0];
    Object* b = objects[1];
    ASSERT_TRUE(scene->SetObjectTag("a", a->GetID()));
    ASSERT_TRUE(scene->SetObjectTag("b", b->GetID()));
    scene->RemoveAllTags();
    EXPECT_EQ(scene->GetTagCount(), 0u);
    // Each tagged object went from 2 to 3 references and must be back at 2. A lower count would
    // mean that its tag was released twice, a higher one that it was not released.
    EXPECT_EQ(a->GetReferenceCount(), 2u);
    EXPECT_EQ(b->GetReferenceCount(), 2u);
    EXPECT_EQ(scene->GetObjectTag(a).GetCharCount(), 0u);
}

// Users behave as a sorted set: 4 then 1 reads back as 1, 4, a second 4 is refused, and removing
// an absent user returns false.
TEST_F(SceneTest, UsersArePresentOnceInIDOrder)
{
    Scene* scene = NewScene("Level");
    EXPECT_TRUE(scene->AddUser(4));
    EXPECT_TRUE(scene->AddUser(1));
    EXPECT_FALSE(scene->AddUser(4));
    ASSERT_EQ(scene->GetUserCount(), 2u);
    EXPECT_EQ(scene->GetUserAt(0), 1u);
    EXPECT_EQ(scene->GetUserAt(1), 4u);
    EXPECT_FALSE(scene->RemoveUser(9));
    EXPECT_TRUE(scene->RemoveUser(4));
    EXPECT_FALSE(scene->HasUser(4));
    EXPECT_TRUE(scene->HasUser(1));
    scene->RemoveAllUsers();
    EXPECT_EQ(scene->GetUserCount(), 0u);
}

TEST_F(SceneTest, ActivationZonesAreNamedEnabledBoxes)
{
    Scene* scene = NewScene("Level");
    EXPECT_TRUE(scene->CreateActivationZone("yard", Vector3(0, 0, 0), Vector3(10, 10, 10)));
    // A name in use is refused and the first box stays, which the minimum of (0, 0, 0) read below
    // confirms.
    EXPECT_FALSE(scene->CreateActivationZone("yard", Vector3(5, 5, 5), Vector3(6, 6, 6)));
    EXPECT_TRUE(scene->CreateActivationZone("attic", Vector3(0, 50, 0), Vector3(10, 60, 10)));
    EXPECT_TRUE(scene->IsActivationZoneEnabled("yard"));
    EXPECT_EQ(scene->GetActivationZone("yard")->oMin, Vector3(0, 0, 0));
    EXPECT_FALSE(scene->IsActivationZoneEnabled("cellar"));
    // Calls that name an unknown zone do nothing. In particular they must not create it, so the
    // count below stays at 2.
    scene->EnableActivationZone("cellar", true);
    scene->SetActivationZoneMin("cellar", Vector3(1, 1, 1));
    EXPECT_EQ(scene->GetActivationZoneCount(), 2u);
    scene->EnableActivationZone("attic", false);
    EXPECT_FALSE(scene->IsActivationZoneEnabled("attic"));

    // The expected results follow from a half width of 5. At x = 15 the object's box starts at 10,
    // just where the yard ends, and touching counts. At 15.01 it starts at 10.01 and misses. At
    // (5, 55, 5) it lies inside the attic, which was disabled above and so doesn't count.
    struct Case
    {
        const char* pName;
        Vector3 oCentre;
        bool bInside;
    };
    // Objects without a box of their own are 10 units wide around their position.
    const Case cases[] = {
        {"well inside", Vector3(5, 5, 5), true},
        {"overlapping a corner", Vector3(-4, -4, -4), true},
        {"touching a face", Vector3(15, 5, 5), true},
        {"just past a face", Vector3(15.01f, 5, 5), false},
        {"in the disabled zone only", Vector3(5, 55, 5), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* object = New();
        object->GetTransform().SetTranslation(c.oCentre, kParentSpace);
        scene->AddObject(object);
        EXPECT_EQ(scene->IsObjectInActivationZone(object), c.bInside);
    }

    // The maximum is moved first, so until the next line it lies below the minimum of (0, 0, 0).
    // Each setter has to store its corner as given, without clamping or swapping against the
    // other.
    scene->SetActivationZoneMax("yard", Vector3(-20, -20, -20));
    scene->SetActivationZoneMin("yard", Vector3(-30, -30, -30));
    EXPECT_EQ(scene->GetActivationZone("yard")->oMax, Vector3(-20, -20, -20));
    scene->DestroyActivationZone("yard");
    EXPECT_EQ(scene->GetActivationZoneCount(), 1u);
    // The remaining zone is found at index 0 once the yard is gone.
    EXPECT_EQ(std::string(scene->GetActivationZoneNameAt(0).GetBuffer()), "attic");
    scene->DestroyAllActivationZones();
    EXPECT_EQ(scene->GetActivationZoneCount(), 0u);
}

TEST_F(SceneTest, TypeSearchesAndSaveCounts)
{
    Scene* scene = NewScene("Level");
    Object* light = New(Object::kTypeLight);
    Object* unsaved = New(Object::kTypeLight);
    // This flag keeps the light out of the saved count, although it stays a scene object like the
    // other one.
    unsaved->SetFlags(Object::kFlagNotSaved, true);
    Object* runtime = New(Object::kTypeOccluder, kRuntime | 1);
    Object* plain = New();
    for (Object* object : {light, unsaved, runtime, plain})
        scene->AddObject(object);
    // An object counts as unsaved when it is flagged so or has a runtime ID. Light and occluder
    // together give 1 saved, the plain light, and 2 unsaved, the flagged light and the runtime
    // occluder.
    struct Case
    {
        uint32 iType;
        bool bHas;
        uint32 iSaved;
        uint32 iUnsaved;
    };
    // Two values are not plain masks. Type 0 finds just the object without a type, and 0x7FFFFFFF
    // finds all four, the one without a type included: 2 saved and 2 unsaved.
    const Case cases[] = {
        {Object::kTypeLight, true, 1, 1}, {Object::kTypeOccluder, true, 0, 1},
        {Object::kTypeCamera, false, 0, 0}, {Object::kTypeLight | Object::kTypeOccluder, true, 1, 2},
        {0, true, 1, 0},                    {0x7FFFFFFF, true, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iType);
        EXPECT_EQ(scene->HasObjectOfType(c.iType), c.bHas);
        EXPECT_EQ(scene->CountSavedObjects(c.iType), c.iSaved);
        EXPECT_EQ(scene->CountUnsavedObjects(c.iType), c.iUnsaved);
    }
}

// Objects that keep their IDs don't move the counter, so it has to be recomputed after them. The
// result is one more than the highest ID, not than the last one added: 3, 1, 2 gives 4. Gaps stay
// open, so a lone 2 gives 3, and an empty scene gives 1.
TEST_F(SceneTest, AfterALoadTheNextObjectIDFollowsTheHighestOneExactly)
{
    struct Case
    {
        std::vector<uint32> aIDs;
        uint32 iNextID;
    };
    const Case cases[] = {{{}, 1}, {{1}, 2}, {{1, 2, 3}, 4}, {{3, 1, 2}, 4}, {{2}, 3}};
    for (const Case& c : cases)
    {
        // The index of the case in the table gives each scene a name of its own.
        Scene* scene = NewScene(("Loaded" + std::to_string(&c - cases)).c_str());
        ASSERT_NE(scene, nullptr);
        for (uint32 id : c.aIDs)
            ASSERT_TRUE(scene->AddObjectInternal(New(0, id), false));
        scene->RecomputeNextObjectID();
        EXPECT_EQ(scene->GetNextObjectID(), c.iNextID) << c.aIDs.size();
        // Adding one more object shows that the recomputed counter is really the ID handed out
        // next.
        Object* added = New();
        ASSERT_TRUE(scene->AddObject(added));
        EXPECT_EQ(added->GetID(), c.iNextID);
    }
}

TEST_F(SceneTest, IntegrityAndTheNextObjectID)
{
    Scene* scene = NewScene("Level");
    Object* b = AddNew(scene, 2)[1];
    // Changes the ID behind the scene's back: the scene still holds the object under 2 while the
    // object says 9.
    b->SetID(9);
    {
        LogRecorder log;
        // With false the check reports the mismatch and leaves the 9 in place. With true it takes
        // the scene's own key, 2, as the right one and writes it back. The third check finds
        // nothing and logs nothing.
        EXPECT_FALSE(scene->CheckIntegrity(false));
        EXPECT_EQ(b->GetID(), 9u);
        EXPECT_TRUE(scene->CheckIntegrity(true));
        EXPECT_EQ(b->GetID(), 2u);
        EXPECT_TRUE(scene->CheckIntegrity(false));
        const std::vector<LogLine> expected = {{'W', 3, "Found bad object SceneID, problem not corrected"},
                                               {'W', 3, "Found bad object SceneID, problem corrected"}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    ASSERT_TRUE(scene->AddObjectInternal(New(0, 40), false));
    // Keeping ID 40 leaves the counter at 3, after the two numbered objects. The recomputation
    // then moves it to 41.
    EXPECT_EQ(scene->GetNextObjectID(), 3u);
    scene->RecomputeNextObjectID();
    EXPECT_EQ(scene->GetNextObjectID(), 41u);
}

TEST_F(SceneTest, PausingTwiceOrResumingARunningSceneChangesNothing)
{
    Scene* scene = NewScene("Level");
    // Resuming a scene that was never paused must raise neither of the two flags.
    scene->SetPaused(false);
    EXPECT_EQ(scene->GetStateFlags() & (Scene::kStatePaused | Scene::kStatePausePending), 0u);
    scene->SetPaused(true);
    EXPECT_TRUE(scene->IsPaused());
    // Pausing takes effect in two stages: the paused flag is set at once, and the pending flag
    // waits for the next Update to clear it.
    EXPECT_TRUE(scene->GetStateFlags() & Scene::kStatePausePending);
    EXPECT_TRUE(scene->Update(0.03f, 1));
    EXPECT_FALSE(scene->GetStateFlags() & Scene::kStatePausePending);
    scene->SetPaused(true);
    // The scene is paused already, so the second call must not raise the pending flag again.
    EXPECT_FALSE(scene->GetStateFlags() & Scene::kStatePausePending);
    scene->SetPaused(false);
    EXPECT_FALSE(scene->IsPaused());
}

// Two scenes, each with a runtime object running an AI model that records what it hears.
TEST_F(SceneTest, APausedSceneParksOnlyItsOwnObjectsMessages)
{
    const auto [game, paused, running, sleeper, walker] = NewTwoScenes(NewAIModel("Patrol", {"onHit"}));
    ASSERT_TRUE(sleeper && walker);
    MessageManager* messages = game->GetMessageManager();
    // A message is built by pushing its arguments first, the handler's name leading, and then sent
    // or posted to an object's AI model. A delay above 0 goes to the timed queue, otherwise the
    // message waits for the next flush.
    const auto send = [&](Object* object, const char* handler, float delay) {
        messages->PushMessageArgumentString(handler);
        if (delay > 0.0f)
            messages->PostAIMessage(object->GetID(), "Patrol", delay, MessageManager::kKindObjectEvent);
        else
            messages->SendAIMessage(object->GetID(), "Patrol", MessageManager::kKindObjectEvent);
    };
    const std::string sleeperHeard = "object " + std::to_string(sleeper->GetID()) + ":onHit()";
    const std::string walkerHeard = "object " + std::to_string(walker->GetID()) + ":onHit()";

    // The game has to be current while messages are parked and delivered. It is unset again at the
    // end of the test.
    pKernel->SetCurrentGame(game);
    paused->SetPaused(true);
    send(sleeper, "onHit", 0.0f);
    send(walker, "onHit", 0.0f);
    send(sleeper, "onHit", 0.5f);
    // The first update after pausing does the parking: it moves the sleeper's two messages, the
    // immediate and the delayed one, from the queues into the scene's own store. The walker's
    // message stays where it is.
    ASSERT_TRUE(paused->Update(0.03f, 1));
    EXPECT_EQ(paused->GetPausedMessages().GetDataSize() > 0, true);
    TakeHeard();
    messages->FlushAIMessages();
    EXPECT_EQ(TakeHeard(), Testing::Lines{walkerHeard});
    // One second is longer than the delay of 0.5, yet nothing is heard, since the delayed message
    // has left the queue whose time is running.
    messages->MoveDueMessages(1.0f);
    messages->FlushAIMessages();
    EXPECT_TRUE(TakeHeard().empty());

    paused->SetPaused(false);
    // Resuming hands the messages back at once, but as timed ones: a flush alone delivers nothing
    // until time has moved on.
    EXPECT_EQ(paused->GetPausedMessages().GetDataSize(), 0u);
    messages->FlushAIMessages();
    EXPECT_TRUE(TakeHeard().empty());
    // After 0.1 the message sent without delay is due, while the one with a delay of 0.5 still
    // waits. The further 0.5 below brings that one out.
    messages->MoveDueMessages(0.1f);
    messages->FlushAIMessages();
    EXPECT_EQ(TakeHeard(), Testing::Lines{sleeperHeard});
    messages->MoveDueMessages(0.5f);
    messages->FlushAIMessages();
    EXPECT_EQ(TakeHeard(), Testing::Lines{sleeperHeard});
    pKernel->SetCurrentGame(nullptr);
}

// Emptying the queues (as a stopping game does) leaves the messages a paused scene parked whole: an
// object they carry is still the one they were sent with once the scene resumes, whatever was sent
// in between.
TEST_F(SceneTest, ParkedMessagesKeepTheirObjectArgumentsThroughAQueueReset)
{
    AIModel* patrol = NewAIModel("Patrol", {});
    // Static because the handler is a lambda without captures and can't reach a local variable. It
    // is cleared since it would otherwise keep entries from an earlier run of the test.
    static std::vector<const Object*> seen;
    seen.clear();
    patrol->AddHandler("onSeen", [](AIInstance&, const AIVariable* arguments, uint32 count, void*) { seen.push_back(count ? arguments[0].GetObjectValue() : nullptr); },
                       nullptr);
    const auto [game, paused, running, sleeper, walker] = NewTwoScenes(patrol);
    ASSERT_TRUE(sleeper && walker);
    MessageManager* messages = game->GetMessageManager();
    // The handle follows the handler's name, so the handler receives the object as its first
    // argument.
    const auto send = [&](Object* to, Object* about) {
        messages->PushMessageArgumentString("onSeen");
        messages->PushMessageArgumentHandle(about);
        messages->SendAIMessage(to->GetID(), "Patrol", MessageManager::kKindObjectEvent);
    };

    pKernel->SetCurrentGame(game);
    paused->SetPaused(true);
    send(sleeper, walker);
    // The update must come before the reset: it parks the message, and the reset then empties the
    // queues without touching the parked one.
    ASSERT_TRUE(paused->Update(0.03f, 1));
    messages->Reset();
    // Sends another message after the reset, with the other object as its argument. If the parked
    // message merely referred to the manager's argument storage, it could now come back with the
    // sleeper instead of the walker.
    send(walker, sleeper);
    messages->FlushAIMessages();
    EXPECT_EQ(seen, std::vector<const Object*>{sleeper});
    paused->SetPaused(false);
    messages->MoveDueMessages(0.1f);
    messages->FlushAIMessages();
    EXPECT_EQ(seen, (std::vector<const Object*>{sleeper, walker}));
    pKernel->SetCurrentGame(nullptr);
}

TEST_F(SceneTest, ClearEmptiesTheSceneAndPutsItsSettingsBack)
{
    Scene* scene = NewScene("Level");
    Object* camera = New(Object::kTypeCamera);
    Object* light = New(Object::kTypeLight);
    scene->AddObject(camera);
    scene->AddObject(light);
    // An object that is not a camera is refused as default camera.
    EXPECT_FALSE(scene->SetDefaultCamera(light));
    EXPECT_TRUE(scene->SetDefaultCamera(camera));
    scene->SetActiveCamera(camera);
    ASSERT_TRUE(scene->SetObjectTag("lamp", light->GetID()));
    scene->AddUser(1);
    scene->CreateActivationZone("yard", Vector3(0, 0, 0), Vector3(1, 1, 1));
    scene->GetViewingCameras().Add(camera);
    scene->SetPaused(true);
    scene->SetColorContrast(5.0f);
    scene->SetGammaCorrection(2.0f);
    scene->SetBloomIntensity(2.0f);
    pKernel->SetStandaloneScene(scene);
    // Fixture and scene account for 2. Being default, active and viewing camera at once adds just
    // 1 more. The light's third reference is its tag's.
    EXPECT_EQ(camera->GetReferenceCount(), 3u);
    EXPECT_EQ(light->GetReferenceCount(), 3u);

    scene->Clear();
    EXPECT_FALSE(scene->IsLoaded());
    EXPECT_FALSE(scene->IsPaused());
    // Clearing empties the scene but keeps it registered under its name, ready to be filled again
    // with IDs from 1.
    EXPECT_TRUE(scene->GetStateFlags() & Scene::kStateRegistered);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetTagCount(), 0u);
    EXPECT_EQ(scene->GetUserCount(), 0u);
    EXPECT_EQ(scene->GetActivationZoneCount(), 0u);
    EXPECT_EQ(scene->GetNextObjectID(), 1u);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->GetDefaultCamera(), nullptr);
    EXPECT_EQ(scene->GetViewingCameras().GetCount(), 0u);
    EXPECT_FALSE(scene->HasObjectOfType(Object::kTypeLight));
    // The kernel must let go of a standalone scene that has been cleared.
    EXPECT_EQ(pKernel->GetStandaloneScene(), nullptr);
    EXPECT_EQ(camera->GetReferenceCount(), 1u);
    EXPECT_EQ(light->GetReferenceCount(), 1u);
    EXPECT_EQ(light->GetScene(), nullptr);
    // Not every setting goes back: contrast and gamma keep the 5 and 2 set above, while bloom
    // returns from 2 to 0.
    EXPECT_EQ(scene->GetColorContrast(), 5.0f);
    EXPECT_EQ(scene->GetGammaCorrection(), 2.0f);
    EXPECT_EQ(scene->GetBloomIntensity(), 0.0f);
    EXPECT_EQ(scene->GetFogColor(), 0x808080FFu);
    EXPECT_EQ(scene->GetBackgroundColor(), 0x8C808CFFu);
    EXPECT_EQ(scene->GetName(), String("Level"));
}

TEST_F(SceneTest, ReinitResetsALoadedSceneOnly)
{
    Scene* scene = NewScene("Level");
    Object* box = New();
    scene->AddObject(box);
    box->SetRuntimeFlags(Object::kRuntimeActive, true);
    {
        LogRecorder log;
        scene->Reinit();
        const std::vector<LogLine> expected = {{'M', 0, "Scene 'Level' reinitialized"}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    // Deactivation is for the last user leaving, not for a reset.
    EXPECT_TRUE(box->IsActive());
    scene->Clear();
    LogRecorder log;
    // A cleared scene is no longer loaded, so Reinit returns without the log line seen above.
    scene->Reinit();
    EXPECT_TRUE(LogRecorder::Lines().empty());
}

// Update compares the frame ID with that of its last step and returns false for a repeat. Reinit
// forgets the last ID, which lets frame 1 run a second time.
TEST_F(SceneTest, ASceneStepsOncePerFrame)
{
    Scene* scene = NewScene("Level");
    EXPECT_TRUE(scene->Update(0.03f, 0));
    EXPECT_FALSE(scene->Update(0.03f, 0));
    EXPECT_TRUE(scene->Update(0.03f, 1));
    EXPECT_FALSE(scene->Update(0.03f, 1));
    scene->Reinit();
    EXPECT_TRUE(scene->Update(0.03f, 1));
}

TEST_F(SceneTest, AnActiveCameraSettlesDistanceFades)
{
    Scene* scene = NewScene("Level");
    Object* camera = New(Object::kTypeCamera);
    Object* near = New(Object::kTypeLight);
    Object* far = New(Object::kTypeLight);
    near->SetFlags(Object::kFlagDistanceClipping, true);
    far->SetFlags(Object::kFlagDistanceClipping, true);
    far->GetTransform().SetTranslation(Vector3(500, 0, 0), kParentSpace);
    for (Object* object : {camera, near, far})
        scene->AddObject(object);
    scene->SetActiveCamera(camera);
    // Setting the camera works out the fades right away, without an Update: the light at the
    // origin is fully visible, the one 500 units away not at all.
    EXPECT_EQ(near->GetVisibilityFactor(), 1.0f);
    EXPECT_EQ(far->GetVisibilityFactor(), 0.0f);
    // Added with a camera there: at once.
    Object* late = New(Object::kTypeLight);
    late->SetFlags(Object::kFlagDistanceClipping, true);
    scene->AddObject(late);
    EXPECT_EQ(late->GetVisibilityFactor(), 1.0f);
}

TEST_F(SceneTest, AnObjectRunsTheAIModelsOfItsModel)
{
    ObjectModel* guard = NewModel("Guard");
    guard->AddAIModel(NewAIModel("Patrol", {"onEnterFrame"}));
    // A model refuses a null AI model, and it refuses itself as a child, which would make the
    // hierarchy endless.
    EXPECT_FALSE(guard->AddAIModel(nullptr));
    EXPECT_FALSE(guard->AddChildModel(guard));
    // The ID 0x80000010 is 2147483664 in decimal, the number the heard line below starts with.
    Object* object = Make(guard, 0x80000010);
    ASSERT_NE(object->GetAIController(), nullptr);
    EXPECT_TRUE(object->GetFlags() & Object::kFlagHasAIController);
    EXPECT_EQ(object->GetAIController()->GetObject(), object);
    // The first frame initialises the instance; frames run from the next one.
    object->GetAIController()->RunOneFrame(0.03f);
    EXPECT_EQ(TakeHeard(), Testing::Lines{});
    object->GetAIController()->RunOneFrame(0.03f);
    EXPECT_EQ(TakeHeard(), Testing::Lines{"object 2147483664:onEnterFrame()"});
    // An object whose model has no AI models gets no controller, so callers must expect null here.
    EXPECT_EQ(Make(NewModel("Rock"), 1)->GetAIController(), nullptr);
}

TEST_F(SceneTest, TheModelFactorySharesModelsByName)
{
    ObjectModelFactory* factory = pKernel->GetObjectModelFactory();
    ObjectModel* tree = NewModel("Tree");
    {
        LogRecorder log;
        // Creating is for new names and returns null when the name exists; fetching shares the
        // existing model. A name that can't be loaded gives null and a log line.
        EXPECT_EQ(factory->CreateObjectModel("Tree"), nullptr);
        EXPECT_EQ(factory->GetObjectModel("Bush", ""), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot load object model 'Bush'"), 1u);
    }
    ObjectModel* again = factory->GetObjectModel("Tree", "");
    EXPECT_EQ(again, tree);
    // GetObjectModel added a reference for its caller. It has to be given back for the dump below
    // to show 1.
    again->Release();
    LogRecorder log;
    factory->Dump();
    EXPECT_EQ(LogRecorder::CountBeginningWith("    [000] 'Tree' (ref:1)"), 1u);
    // The test gives back the last reference itself, so the fixture's list must forget the model
    // first, or it would keep a pointer to a model that is gone.
    aModels.clear();
    tree->Release();
    EXPECT_EQ(factory->GetObjectModelCount(), 0u);
}
}
}
