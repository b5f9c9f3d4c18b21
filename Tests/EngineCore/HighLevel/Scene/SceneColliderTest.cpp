/*
 * Checks static colliders built from mesh parts: what rests on them, what rays hit, and when they
 * are switched off or dropped. The tests place objects through the fixture's helpers, then ask the
 * scene's dynamics manager for ray hits or geom counts, stepping the scene only where motion,
 * activation or threading matters. Boxes are given by full edge length, so a crate of size 1
 * centred at z = 5 is first met at 4.5. The last tests cast rays from a second thread while the
 * main one steps the scene, and check that no ray geom sits in the stepped space.
 */
#include "Tests/Support/DynamicsTestSupport.h"

#include "Tests/Support/LogRecorder.h"

#include <ode/ode.h>

#include <cmath>
#include <string>
#include <limits>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using Testing::DynamicsTest;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::ColliderPart;
using RayHit = SceneDynamicsManager::RayHit;

// The two helpers differ in surface number, 3 against 7, which lets a test tell by the reported
// surface which collider a ray met.
class SceneColliderTest : public DynamicsTest
{
protected:
    // A ground slab of surface 3, a crate of surface 7: each call a new mesh of its own name.
    Object* NewGround(const Vector3& position)
    {
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() holds for the whole call but not beyond it.
        return NewCollider(("Ground" + std::to_string(++iMeshes)).c_str(), {ColliderPart::Box(Vector3(10.0f, 1.0f, 10.0f), 3)}, position);
    }
    Object* NewCrate(const Vector3& position)
    {
        return NewCollider(("Crate" + std::to_string(++iMeshes)).c_str(), {ColliderPart::Box(Vector3(1.0f, 1.0f, 1.0f), 7)}, position);
    }

    // Shared by both helpers and raised before use, so a ground followed by a crate gives Ground1
    // and Crate2.
    uint32 iMeshes = 0;
};

// The slab is 1 high and centred at 0, so its top is at 0.5; a sphere of radius 0.5 rests with its
// centre at 1.0. The 240 frames of 1/60 s give it 4 s to fall and come to rest.
TEST_F(SceneColliderTest, SphereDroppedOnColliderBoxSettlesOnItsTop)
{
    Object* ground = NewGround(Vector3(0.0f, 0.0f, 0.0f));
    DYNController& sphere = NewSphere(Vector3(0.0f, 3.0f, 0.0f), 0.5f);
    Run(1.0f / 60.0f, 240);
    EXPECT_NEAR(PositionOf(sphere).y, 1.0f, 0.01f);
    EXPECT_NEAR(sphere.GetLinearSpeed(), 0.0f, 0.05f);
    ASSERT_GT(sphere.GetContactCount(), 0u);
    EXPECT_EQ(sphere.GetContactAt(0).pOther, ground);
}

TEST_F(SceneColliderTest, RayHitsTheNearestEnabledCollider)
{
    Object* near = NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    // This slab is 10 deep and centred at z = 20, so the ray meets it at 15, behind the crate.
    Object* far = NewGround(Vector3(0.0f, 0.0f, 20.0f));
    RayHit hit;
    ASSERT_TRUE(Manager().GetFirstHitCollider(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 40.0f), hit));
    EXPECT_EQ(hit.pObject, near);
    EXPECT_NEAR(hit.fDistance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.oPoint.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.oNormal.z, -1.0f, 1e-4f);
    EXPECT_EQ(hit.iSurfaceID, 7u);

    // Only the far collider carries surface 3.
    RayHit withID;
    // The same segment as before: the nearer crate has surface 7 and must be passed over, not end
    // the search.
    ASSERT_TRUE(Manager().GetFirstHitColliderWithID(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 40.0f), withID, 3));
    EXPECT_EQ(withID.pObject, far);
    EXPECT_NEAR(withID.fDistance, 15.0f, 1e-4f);

    // Disabling and enabling take effect on the next cast, with no scene step between.
    near->GetColliderAttributes()->SetAlwaysDisabled(true);
    ASSERT_TRUE(Manager().GetFirstHitCollider(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 40.0f), hit));
    EXPECT_EQ(hit.pObject, far);
    near->GetColliderAttributes()->SetAlwaysDisabled(false);
    ASSERT_TRUE(Manager().GetFirstHitCollider(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 40.0f), hit));
    EXPECT_EQ(hit.pObject, near);
}

TEST_F(SceneColliderTest, RayMissesLeaveTheOutputsButTheDistance)
{
    NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    struct Case
    {
        const char* pName;
        Vector3 oEnd;
    };
    // The second ray runs at a slant: at the crate's near face, z = 4.5, it is already at x = 0.9,
    // outside the half width of 0.5.
    const Case cases[] = {
        {"short of the collider", Vector3(0.0f, 0.0f, 4.0f)},
        {"beside it", Vector3(8.0f, 0.0f, 40.0f)},
        {"a segment shorter than 1e-6", Vector3(0.0f, 0.0f, 5e-7f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        RayHit hit;
        // A marker value no cast here could produce, so an overwritten point would show.
        hit.oPoint = Vector3(9.0f, 9.0f, 9.0f);
        EXPECT_FALSE(Manager().GetFirstHitCollider(Vector3(), c.oEnd, hit));
        EXPECT_EQ(hit.pObject, nullptr);
        EXPECT_EQ(hit.oPoint, Vector3(9.0f, 9.0f, 9.0f));
        // On a miss the distance is the full length of the segment, about 40.8 for the end (8, 0,
        // 40).
        EXPECT_NEAR(hit.fDistance, c.oEnd.GetLength(), 1e-6f);
    }
}

// The library asserts on a ray it cannot aim: one that is not finite misses, with a line, on each of
// the three ways a ray is cast.
TEST_F(SceneColliderTest, ARayThatIsNotFiniteMissesWithALine)
{
    NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const Vector3 starts[] = {Vector3(nan, 0.0f, 0.0f), Vector3(0.0f, inf, 0.0f), Vector3(0.0f, 0.0f, -inf)};
    for (const Vector3& start : starts)
    {
        // A new recorder for each start, so the count below covers the three casts of this pass
        // alone.
        LogRecorder log;
        RayHit hit;
        Vector3 point;
        EXPECT_FALSE(Manager().GetFirstHitCollider(start, Vector3(0.0f, 0.0f, 40.0f), hit));
        // Here the bad point is the segment's end, so both ends are covered.
        EXPECT_FALSE(Manager().GetFirstHitColliderWithID(Vector3(0.0f, 0.0f, 40.0f), start, hit, 7));
        EXPECT_FALSE(Manager().RayHitsAnyCollider(start, Vector3(0.0f, 0.0f, 1.0f), 40.0f, point));
        EXPECT_EQ(LogRecorder::CountBeginningWith("Dynamics input refused (ray"), 3u);
    }
    LogRecorder log;
    Vector3 point;
    // A zero direction is finite but has no length, and is logged with its own reason, apart from
    // the NaN length on the next line.
    EXPECT_FALSE(Manager().RayHitsAnyCollider(Vector3(), Vector3(), 40.0f, point));
    EXPECT_FALSE(Manager().RayHitsAnyCollider(Vector3(), Vector3(0.0f, 0.0f, 1.0f), std::nanf(""), point));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Dynamics input refused (ray direction of no length)"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Dynamics input refused (ray not finite)"), 1u);
    // The same start and direction with a finite length hits the crate, so the refusals came from
    // the input and not from an empty path.
    EXPECT_TRUE(Manager().RayHitsAnyCollider(Vector3(), Vector3(0.0f, 0.0f, 1.0f), 40.0f, point));
}

TEST_F(SceneColliderTest, CollidersFollowTheirObjectAndLeaveWithIt)
{
    Object* crate = NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(Manager().GetColliderGeomCount(), 1u);
    // The geom must follow the move without a scene step: the near face goes from 4.5 to 9.5.
    Place(crate, Vector3(0.0f, 0.0f, 10.0f));
    RayHit hit;
    ASSERT_TRUE(Manager().GetFirstHitCollider(Vector3(), Vector3(0.0f, 0.0f, 40.0f), hit));
    EXPECT_NEAR(hit.fDistance, 9.5f, 1e-4f);

    // Taken before the removal, to compare with the count after it. The crate is still read once
    // it has left the scene, so a reference besides those two must keep it alive.
    const uint32 references = crate->GetReferenceCount();
    ASSERT_TRUE(pScene->RemoveObject(crate, true));
    EXPECT_EQ(Manager().GetColliderGeomCount(), 0u);
    EXPECT_EQ(crate->GetColliderAttributes()->GetStaticGeomKeyCount(), 0u);
    // The scene's reference and the geom's both went.
    EXPECT_EQ(crate->GetReferenceCount(), references - 2);
    EXPECT_FALSE(Manager().GetFirstHitCollider(Vector3(), Vector3(0.0f, 0.0f, 40.0f), hit));
}

TEST_F(SceneColliderTest, UnsuitableSubsetsAndNullAreaTrianglesAreLeftOut)
{
    ColliderPart strip = ColliderPart::Box(Vector3(1.0f, 1.0f, 1.0f));
    strip.iPrimitive = GFXMeshSubset::kTriangleStrip;
    ColliderPart flat = ColliderPart::Box(Vector3(1.0f, 1.0f, 1.0f));
    // Two corners that coincide make one degenerate triangle more.
    flat.aIndices.insert(flat.aIndices.end(), {0, 0, 1});
    ColliderPart kept = flat;
    kept.bMarkedNonDegenerate = true;
    // No indices: the six vertices are read in threes, giving one real triangle and one with two
    // equal corners.
    ColliderPart unindexed;
    unindexed.aVertices = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f),
                           Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)};
    LogRecorder log;
    // A subset without vertices is left out silently.
    Object* object = NewCollider("Mixed", {strip, flat, kept, ColliderPart(), unindexed}, Vector3());
    // The flat, kept and unindexed parts each make a geom; the strip and the empty part make none.
    EXPECT_EQ(Manager().GetColliderGeomCount(), 3u);
    EXPECT_EQ(object->GetColliderAttributes()->GetStaticGeomKeyCount(), 3u);
    // One warning for the strip, then one each for the flat and unindexed parts. The marked part
    // logs nothing, as its degenerate triangle is not removed.
    const std::vector<LogLine> expected = {{'W', 1, "Cannot build collision mesh from non triangle mesh primitives"},
                                           {'W', 0, "1 null area polygon(s) detected in collision mesh 'Mixed' : ignored."},
                                           {'W', 0, "1 null area polygon(s) detected in collision mesh 'Mixed' : ignored."}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
    // The marked subset kept its degenerate triangle, the others dropped theirs.
    std::vector<uint32> triangles;
    for (uint32 i = 0; i < object->GetColliderAttributes()->GetStaticGeomKeyCount(); ++i)
    {
        const auto* record = static_cast<const SceneDynamicsManager::ODEStaticGeom*>(object->GetColliderAttributes()->GetStaticGeomKeyAt(i));
        // Packs the part's place in the list and its triangle count into one number: 112 is part 1
        // with the box's 12 triangles, 213 is part 2 with 13, and 401 is part 4 with 1.
        triangles.push_back(record->iIndex * 100 + record->aIndices.GetCount() / 3);
    }
    EXPECT_EQ(triangles, (std::vector<uint32>{112, 213, 401}));
}

TEST_F(SceneColliderTest, InactiveObjectDisablesItsCollidersWhenAsked)
{
    Object* crate = NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    ObjectColliderAttributes* collider = crate->GetColliderAttributes();
    collider->SetDisabledWhenObjectInactive(true);
    // The flag and the call are made by hand here, without a scene step to decide activation.
    crate->SetRuntimeFlags(Object::kRuntimeActive, false);
    crate->Deactivate();
    EXPECT_FALSE(collider->AreGeomsEnabled());
    RayHit hit;
    EXPECT_FALSE(Manager().GetFirstHitCollider(Vector3(), Vector3(0.0f, 0.0f, 40.0f), hit));

    // The permanent switch outranks activation: the object becomes active again, yet its geoms
    // stay off until the switch is lifted.
    collider->SetAlwaysDisabled(true);
    crate->SetRuntimeFlags(Object::kRuntimeActive, true);
    crate->Activate();
    EXPECT_FALSE(collider->AreGeomsEnabled());
    collider->SetAlwaysDisabled(false);
    EXPECT_TRUE(collider->AreGeomsEnabled());
    EXPECT_TRUE(Manager().GetFirstHitCollider(Vector3(), Vector3(0.0f, 0.0f, 40.0f), hit));
}

// The scene's activation decision drives the colliders of objects that ask for it.
TEST_F(SceneColliderTest, TheSceneStepEnablesAndDisablesCollidersWithActivation)
{
    Object* crate = NewCrate(Vector3(0.0f, 0.0f, 5.0f));
    // The control object: it goes through the same activation changes but never asks to be
    // disabled with them.
    Object* wall = NewCrate(Vector3(0.0f, 5.0f, 0.0f));
    ObjectColliderAttributes* collider = crate->GetColliderAttributes();
    collider->SetDisabledWhenObjectInactive(true);
    struct Case
    {
        const char* pName;
        bool bForcedInactive;
        bool bAlwaysDisabled;
        bool bEnabled;
    };
    // The cases run in order on the same two objects, so each starts from the state the one before
    // left; reordering them changes which transitions are tested.
    const Case cases[] = {{"forced inactive", true, false, false},
                          {"active again", false, false, true},
                          {"always disabled", false, true, false},
                          {"inactive and always disabled", true, true, false},
                          {"active, always disabled", false, true, false},
                          {"no longer always disabled", false, false, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        crate->SetForceInactive(test.bForcedInactive, false);
        wall->SetForceInactive(test.bForcedInactive, false);
        collider->SetAlwaysDisabled(test.bAlwaysDisabled);
        // The step comes after the switches are set and before the checks, since it is what
        // applies the activation decision.
        pScene->Update(1.0f / 60.0f, Scene::kEveryFrame);
        EXPECT_EQ(crate->IsActive(), !test.bForcedInactive);
        EXPECT_EQ(collider->AreGeomsEnabled(), test.bEnabled);
        // Without the flag an inactive object keeps its colliders.
        EXPECT_TRUE(wall->GetColliderAttributes()->AreGeomsEnabled());
    }
}

TEST_F(SceneColliderTest, OutOfSceneEnablingChangesNothing)
{
    Object* object = New(Object::kTypeCollider);
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    // With no scene there are no geoms to switch, and the request is not remembered: the state
    // still reads enabled.
    collider->SetGeomsEnabled(false);
    EXPECT_TRUE(collider->AreGeomsEnabled());
}

// Particles cast their rays from their own thread.
using SceneColliderThreads = SceneColliderTest;

// The rays go down at x = z = 1, about 1.41 from the sphere's axis and so clear of its radius of
// 0.5. Each must meet the slab's top at 0.5, wherever the sphere is in its fall.
TEST_F(SceneColliderThreads, RaysFromAnotherThreadAreServedWhileTheSceneSteps)
{
    NewGround(Vector3(0.0f, 0.0f, 0.0f));
    NewSphere(Vector3(0.0f, 3.0f, 0.0f), 0.5f);
    // Written only by the other thread and read after the join, so it needs no lock.
    uint32 hits = 0;
    std::thread particles([&] {
        // ODE keeps collision data per thread: this thread allocates its own before the first cast
        // and frees it after the last.
        dAllocateODEDataForThread(dAllocateMaskAll);
        for (uint32 i = 0; i < 200; ++i)
        {
            Vector3 point;
            if (Manager().RayHitsAnyCollider(Vector3(1.0f, 5.0f, 1.0f), Vector3(0.0f, -1.0f, 0.0f), 10.0f, point))
                hits += point.y > 0.49f && point.y < 0.51f;
        }
        dCleanupODEAllDataForThread();
    });
    Run(1.0f / 60.0f, 60);
    particles.join();
    EXPECT_EQ(hits, 200u);
}

TEST_F(SceneColliderThreads, TheSharedRayStaysOutOfTheSpaceTheSceneSteps)
{
    // Aiming a ray held in the space relinks the space's geoms, which the main thread's step moves too.
    NewGround(Vector3(0.0f, 0.0f, 0.0f));
    NewSphere(Vector3(0.0f, 3.0f, 0.0f), 0.5f);
    Vector3 point;
    // Both kinds of cast run before the scan, so a ray geom they put in the space would be found
    // there.
    ASSERT_TRUE(Manager().RayHitsAnyCollider(Vector3(1.0f, 5.0f, 1.0f), Vector3(0.0f, -1.0f, 0.0f), 10.0f, point));
    RayHit hit;
    ASSERT_TRUE(Manager().GetFirstHitCollider(Vector3(1.0f, 5.0f, 1.0f), Vector3(1.0f, -5.0f, 1.0f), hit));
    dSpaceID space = Manager().GetSpace();
    // Without this an empty space would pass the loop with nothing checked.
    ASSERT_GT(dSpaceGetNumGeoms(space), 0);
    for (int i = 0; i < dSpaceGetNumGeoms(space); ++i)
        EXPECT_NE(dGeomGetClass(dSpaceGetGeom(space, i)), dRayClass);
}
}
}
