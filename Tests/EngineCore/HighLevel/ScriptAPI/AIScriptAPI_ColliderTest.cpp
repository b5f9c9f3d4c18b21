/*
 * Checks the script functions that give an object a collider, take it away and switch its geometry
 * off by flag. The results and flag readings are checked on a plain object, the effect of the
 * flags on a crate in a live scene, by casting a ray at it. Flag changes are expected to show in
 * the very next ray, while a change of activity is followed by a scene update before the ray is
 * cast. The geometry is expected to be off while the always-disabled flag is set, or while the
 * other flag is set and the object is inactive.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Collider.h"

#include "Tests/Support/DynamicsTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

// "Wall" is a plain object at first; "Crate" a box collider of size 2 in a scene at the origin,
// which a ray along x through the origin hits while its geometry is on.
class AIScriptAPI_ColliderTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ColliderTest() : ScriptPackageTest(AIScriptAPI_Collider::GetInstance()) {}

    void SetUp() override
    {
        // This override replaces the base's SetUp, so the base's has to be called, and before its
        // makers are used.
        ScriptPackageTest::SetUp();
        pWall = New();
        oWall = H(pWall);
        pScene = NewScene("Yard");
        pCrate = New(Object::kTypeShape | Object::kTypeCollider);
        // A fatal failure inside a helper returns only from that helper; the wrapper makes it end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(DressCollider(*pCrate, "Crate", {ColliderPart::Box(Vector3(2.0f, 2.0f, 2.0f))},
                                              [this](uint32 type, const char* name) { return NewResource(type, name); }));
        ASSERT_TRUE(pScene->AddObject(pCrate));
        oCrate = H(pCrate);
        Frame();
        ASSERT_TRUE(pCrate->IsActive());
    }

    // Each update gets a new frame number, the first being 1.
    void Frame() { EXPECT_TRUE(pScene->Update(1.0f / 60.0f, ++iFrame)); }
    // The ray runs from x = -5 to x = 5, so it starts outside the box and passes right through the
    // origin. The point it finds is not looked at.
    bool Hit()
    {
        Vector3 point;
        return pScene->GetDynamicsManager()->RayHitsAnyCollider(Vector3(-5.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 10.0f, point);
    }
    // Forces the state, then updates the scene before checking it. A failed check leaves only this
    // helper, and the calling test goes on.
    void SetActive(bool active)
    {
        pCrate->SetForceInactive(!active, false);
        Frame();
        ASSERT_EQ(pCrate->IsActive(), active);
    }

    Scene* pScene = nullptr;
    Object* pWall = nullptr;
    Object* pCrate = nullptr;
    QelX::AIVariable oWall, oCrate;
    uint32 iFrame = 0;
};

TEST_F(AIScriptAPI_ColliderTest, CreateOnceDestroyAndTheFlagsStartClear)
{
    // A flag set before there is a collider leaves no trace: it still reads false after the
    // create. A second create returns false and keeps the flags as they were, while destroy
    // followed by create clears them. The sequence ends with a collider on the wall, so the
    // closing function strips it back to a plain object.
    ExpectSequence({{"isAlwaysDisabled", {oWall}, {"false"}},
                    {"setAlwaysDisabled", {oWall, Boolean(true)}, {}},
                    {"create", {oWall}, {"true"}},
                    {"create", {oWall}, {"false"}},
                    {"isAlwaysDisabled", {oWall}, {"false"}},
                    {"isDisabledWhenObjectInactive", {oWall}, {"false"}},
                    // Any number counts as true, 0 too.
                    {"setAlwaysDisabled", {oWall, Number(0)}, {}},
                    {"isAlwaysDisabled", {oWall}, {"true"}},
                    {"setDisabledWhenObjectInactive", {oWall, Text("")}, {}},
                    {"isDisabledWhenObjectInactive", {oWall}, {"true"}},
                    {"create", {oWall}, {"false"}},
                    {"isAlwaysDisabled", {oWall}, {"true"}},
                    {"destroy", {oWall}, {}},
                    {"isAlwaysDisabled", {oWall}, {"false"}},
                    {"destroy", {oWall}, {}},
                    {"create", {oWall}, {"true"}},
                    {"isAlwaysDisabled", {oWall}, {"false"}},
                    {"isDisabledWhenObjectInactive", {oWall}, {"false"}},
                    {"setAlwaysDisabled", {oWall, QelX::AIVariable()}, {}},
                    {"isAlwaysDisabled", {oWall}, {"false"}}},
                   [this] { pWall->DestroyAttributes(Object::kTypeCollider, true); });

    // Without a valid object handle nothing is made and every flag reads false.
    pWall->DestroyAttributes(Object::kTypeCollider, true);
    // This handle carries the wall's own pointer, so only its kind is wrong.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pWall));
    for (const QelX::AIVariable& bad : {QelX::AIVariable(), scene, Number(float(oWall.iHandle)), Testing::Handle(999)})
        ExpectSequence({{"create", {bad}, {"false"}},
                        {"setAlwaysDisabled", {bad, Boolean(true)}, {}},
                        {"isAlwaysDisabled", {bad}, {"false"}},
                        {"isDisabledWhenObjectInactive", {bad}, {"false"}},
                        {"destroy", {bad}, {}}});
    EXPECT_FALSE(pWall->HasType(Object::kTypeCollider));
}

TEST_F(AIScriptAPI_ColliderTest, AlwaysDisabledTakesTheGeometryOutOfRayQueriesUntilCleared)
{
    // Each pass clears the flag at its end, so the next one starts with a crate the ray hits.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        EXPECT_TRUE(Hit());
        RunFace(native, LuaCallOf("setAlwaysDisabled", {oCrate, Boolean(true)}).c_str(), "setAlwaysDisabled", {oCrate, Boolean(true)});
        EXPECT_FALSE(pCrate->GetColliderAttributes()->AreGeomsEnabled());
        EXPECT_FALSE(Hit());
        RunFace(native, LuaCallOf("setAlwaysDisabled", {oCrate, Boolean(false)}).c_str(), "setAlwaysDisabled", {oCrate, Boolean(false)});
        EXPECT_TRUE(Hit());
    }
}

TEST_F(AIScriptAPI_ColliderTest, DisabledWhenInactiveFollowsTheObjectsActivity)
{
    const auto set = [this](const char* function, bool value) {
        EXPECT_EQ(RunLua(LuaCallOf(function, {oCrate, Boolean(value)})), Values{});
    };
    // Inactive before the flag is set: the geometry stays until the flag goes on, then at once.
    SetActive(false);
    EXPECT_TRUE(Hit());
    set("setDisabledWhenObjectInactive", true);
    EXPECT_FALSE(Hit());
    // Cleared through the native call this time, with the crate still inactive: the geometry comes
    // back without a scene update.
    RunNative("setDisabledWhenObjectInactive", {oCrate, Boolean(false)});
    EXPECT_TRUE(Hit());
    set("setDisabledWhenObjectInactive", true);
    EXPECT_FALSE(Hit());
    SetActive(true);
    EXPECT_TRUE(Hit());
    SetActive(false);
    EXPECT_FALSE(Hit());
    // Always disabled wins over the object's activity.
    set("setAlwaysDisabled", true);
    // Becoming active would bring the geometry back if the other flag alone decided.
    SetActive(true);
    EXPECT_FALSE(Hit());
    set("setAlwaysDisabled", false);
    EXPECT_TRUE(Hit());
    set("setAlwaysDisabled", true);
    set("setDisabledWhenObjectInactive", false);
    // Clearing the activity flag must not turn on geometry that the always-disabled flag holds
    // off.
    EXPECT_FALSE(Hit());
}

TEST_F(AIScriptAPI_ColliderTest, AHiddenObjectStaysActiveAndKeepsItsCollider)
{
    // Hiding is not inactivity (that is forced inactivity, distance, the view and zones): a hidden
    // crate still stops a ball, until the game forces it inactive.
    EXPECT_EQ(RunLua(LuaCallOf("setDisabledWhenObjectInactive", {oCrate, Boolean(true)})), Values{});
    pCrate->SetFlags(Object::kFlagVisible, false);
    Frame();
    ASSERT_FALSE(pCrate->IsVisible());
    EXPECT_TRUE(pCrate->IsActive());
    EXPECT_TRUE(Hit());
    // Shows that the flag was in force all along, so the hit on the hidden crate did not come from
    // a flag left clear.
    SetActive(false);
    EXPECT_FALSE(Hit());
}
}
}
