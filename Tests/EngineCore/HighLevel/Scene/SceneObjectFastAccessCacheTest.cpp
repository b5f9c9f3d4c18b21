/*
 * Checks that a scene's fast access cache lists an object under the kinds given by its type flags
 * and controllers while it is in the scene, and under none before or after. KindsOf reads the
 * tables back as a list of kinds, and the tests compare that list after adding, changing and
 * removing objects. One test runs through flags set before the add, one through attributes and
 * controllers made while in the scene, and one through the children of a group.
 */
#include "Tests/Support/SceneTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Cache = SceneObjectFastAccessCache;
using Testing::SceneTest;

// The kinds whose tables hold the object.
std::vector<uint32> KindsOf(const Scene* scene, const Object* object)
{
    // The kinds come out in ascending order, so an expected list must be written in enum order:
    // camera before light, light before AI. The same kinds in another order would fail the vector
    // comparison.
    std::vector<uint32> kinds;
    for (uint32 kind = 0; kind < Cache::kKindCount; ++kind)
        if (scene->GetObjectFastAccessCache().Contains(Cache::Kind(kind), object))
            kinds.push_back(kind);
    return kinds;
}

TEST_F(SceneTest, AnObjectIsInTheTablesOfItsKindsOnly)
{
    struct Case
    {
        const char* pName;
        uint32 iTypeFlags;
        uint32 iStateFlags;
        std::vector<uint32> aKinds;
    };
    const Case cases[] = {
        {"plain", 0, 0, {}},
        {"camera", Object::kTypeCamera, 0, {Cache::kCamera}},
        {"light and occluder", Object::kTypeLight | Object::kTypeOccluder, 0, {Cache::kLight, Cache::kOccluder}},
        {"group", Object::kTypeGroup, 0, {Cache::kGroup}},
        {"controllers", 0,
         Object::kFlagHasAnimController | Object::kFlagHasDYNController | Object::kFlagHasNAVController | Object::kFlagHasSoundController,
         {Cache::kAnimation, Cache::kDynamics, Cache::kNavigation, Cache::kSound}},
        {"state bits that are no controller", 0, Object::kFlagVisible | Object::kFlagDistanceClipping, {}},
    };
    Scene* scene = NewScene("Level");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* object = New(c.iTypeFlags);
        // The controller bits are set by hand with no controller behind them, so this case depends
        // on the flags alone.
        object->SetFlags(c.iStateFlags, true);
        // Flags on an object outside the scene must not put it in a table; the add below does
        // that.
        EXPECT_TRUE(KindsOf(scene, object).empty());
        ASSERT_TRUE(scene->AddObject(object));
        EXPECT_EQ(KindsOf(scene, object), c.aKinds);
        ASSERT_TRUE(scene->RemoveObject(object, true));
        EXPECT_TRUE(KindsOf(scene, object).empty());
    }
}

TEST_F(SceneTest, TheKindTablesFollowAttributesAndControllersMadeInTheScene)
{
    Scene* scene = NewScene("Level");
    Object* object = AddNew(scene, 1)[0];
    ObjectModel* guard = NewModel("Guard");
    guard->AddAIModel(NewAIModel("Patrol", {"onHit"}));
    // The instance takes its AI from the model, so it must land in the AI table with no
    // CreateAIController call here.
    Object* thinker = Make(guard, Object::kRuntimeIDFlag | 1);
    ASSERT_TRUE(scene->AddObject(thinker));
    EXPECT_EQ(KindsOf(scene, thinker), std::vector<uint32>{Cache::kAI});

    struct Step
    {
        const char* pName;
        void (*pfnApply)(Object&);
        std::vector<uint32> aKinds;
    };
    // The steps build on one object, so each list is the running total: after the light and the
    // camera are made, the AI step expects all three kinds.
    const Step steps[] = {
        {"light made", [](Object& o) { o.CreateAttributes(Object::kTypeLight, true); }, {Cache::kLight}},
        {"camera made", [](Object& o) { o.CreateAttributes(Object::kTypeCamera, true); }, {Cache::kCamera, Cache::kLight}},
        {"AI controller made", [](Object& o) { o.CreateAIController(); }, {Cache::kCamera, Cache::kLight, Cache::kAI}},
        {"light unmade", [](Object& o) { o.DestroyAttributes(Object::kTypeLight, true); }, {Cache::kCamera, Cache::kAI}},
        {"AI controller unmade", [](Object& o) { o.DestroyAIController(); }, {Cache::kCamera}},
        {"every attribute unmade", [](Object& o) { o.DestroyAttributes(Object::kTypeAll, true); }, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.pfnApply(*object);
        EXPECT_EQ(KindsOf(scene, object), step.aKinds);
    }
    // The other object's AI controller has come and gone by now. Exactly the thinker must remain,
    // at index 0, which shows that the removal took out the right entry.
    EXPECT_EQ(scene->GetObjectFastAccessCache().GetCount(Cache::kAI), 1u);
    EXPECT_EQ(scene->GetObjectFastAccessCache().GetAt(Cache::kAI, 0), thinker);

    // Out of a scene nothing is tracked.
    ASSERT_TRUE(scene->RemoveObject(object, false));
    object->CreateAttributes(Object::kTypeLight, true);
    EXPECT_TRUE(KindsOf(scene, object).empty());
    scene->Clear();
    EXPECT_TRUE(KindsOf(scene, thinker).empty());
}

TEST_F(SceneTest, AGroupsChildrenJoinTheTablesWithIt)
{
    Scene* scene = NewScene("Level");
    Object* group = NewGroup(2);
    // The light is made on the child before the group enters the scene, so the add has to visit
    // the children to find it.
    group->GetGroupAttributes()->GetChildAt(1)->CreateAttributes(Object::kTypeLight, true);
    ASSERT_TRUE(scene->AddObject(group));
    const Cache& cache = scene->GetObjectFastAccessCache();
    EXPECT_EQ(cache.GetCount(Cache::kGroup), 1u);
    EXPECT_EQ(cache.GetCount(Cache::kLight), 1u);
    EXPECT_TRUE(scene->HasObjectOfType(Object::kTypeLight));
    ASSERT_TRUE(scene->RemoveObject(group, true));
    // Removing the group must take the child's light entry along, not just the group's own.
    for (uint32 kind = 0; kind < Cache::kKindCount; ++kind)
        EXPECT_EQ(cache.GetCount(Cache::Kind(kind)), 0u) << kind;
}
}
}
