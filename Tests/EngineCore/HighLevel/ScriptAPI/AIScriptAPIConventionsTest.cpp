/*
 * Checks the conversions between script values and engine values: points and directions between
 * spaces, colours between floats and packed bytes, Euler angles in degrees and stored quaternions,
 * and resource names and the resources lent for them. The fixture builds a parent and a child
 * whose positions are worked out by hand; the space tests rely on it, the colour and angle tests
 * do not. Spaces 0, 1 and 2 are the scene's, the parent's and the object's own, and the other
 * numbers tried leave a value unchanged.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Conventions = AIScriptAPIConventions;

// A child scaled by 2 at (1, 2, 3) in a parent at (10, 0, 0): its local point (1, 0, 0) lies at
// (3, 2, 3) in the parent's space and at (13, 2, 3) in the scene's.
class AIScriptAPIConventionsTest : public Testing::ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        pParent = New();
        pChild = New();
        // The child is attached before it is placed, and its (1, 2, 3) counts in the parent's
        // space. Local x = 1 becomes 2 * 1 + 1 = 3 there and 3 + 10 = 13 in the scene.
        Attach(pParent, pChild);
        Place(pParent, Vector3(10.0f, 0.0f, 0.0f));
        pChild->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        Place(pChild, Vector3(1.0f, 2.0f, 3.0f));
    }

    const Transform& Child() const { return pChild->GetTransform(); }

    Object* pParent = nullptr;
    Object* pChild = nullptr;
};

TEST_F(AIScriptAPIConventionsTest, PointsCrossBetweenEverySpaceAndOtherSpacesLeaveThemAlone)
{
    const Vector3 local(1.0f, 0.0f, 0.0f), parent(3.0f, 2.0f, 3.0f), global(13.0f, 2.0f, 3.0f);
    // The array position is the space number, so in[from] converted to space "to" must give
    // in[to], including the three pairs where both are the same.
    const Vector3 in[] = {global, parent, local};
    for (uint32 from = 0; from < 3; ++from)
        for (uint32 to = 0; to < 3; ++to)
        {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            ExpectNear(Conventions::Convert(Child(), in[from], from, to, Conventions::kPoint), in[to]);
        }
    ExpectNear(Conventions::Convert(Child(), local, 7, 0, Conventions::kPoint), local);
    ExpectNear(Conventions::Convert(Child(), local, 2, 7, Conventions::kPoint), local);

    // Kept in global space: kSpace 0 and unknown spaces are as given.
    ExpectNear(Conventions::ToKept(Child(), local, 2, kGlobalSpace, Conventions::kPoint), global);
    ExpectNear(Conventions::ToKept(Child(), parent, 1, kGlobalSpace, Conventions::kPoint), global);
    ExpectNear(Conventions::ToKept(Child(), local, 9, kGlobalSpace, Conventions::kPoint), local);
    ExpectNear(Conventions::FromKept(Child(), global, kGlobalSpace, 1, Conventions::kPoint), parent);
    ExpectNear(Conventions::FromKept(Child(), global, kGlobalSpace, 0, Conventions::kPoint), global);
    // Kept in local space.
    ExpectNear(Conventions::ToKept(Child(), global, 0, kLocalSpace, Conventions::kPoint), local);
    ExpectNear(Conventions::ToKept(Child(), parent, 1, kLocalSpace, Conventions::kPoint), local);
    // Space 2 is already the kept space, so the value passes through unchanged, whichever point it
    // was meant as.
    ExpectNear(Conventions::ToKept(Child(), parent, 2, kLocalSpace, Conventions::kPoint), parent);
    ExpectNear(Conventions::FromKept(Child(), local, kLocalSpace, 0, Conventions::kPoint), global);
    ExpectNear(Conventions::FromKept(Child(), local, kLocalSpace, 1, Conventions::kPoint), parent);
    ExpectNear(Conventions::FromKept(Child(), local, kLocalSpace, 3, Conventions::kPoint), local);

    // A direction carries no translation and, here, no scale.
    ExpectNear(Conventions::Convert(Child(), local, 2, 0, {false, true, false, true}), local);
    // The parent's space of an object without a parent is the scene's.
    ExpectNear(Conventions::Convert(pParent->GetTransform(), local, 1, 0, Conventions::kPoint), local);
    // pParent itself stands at (10, 0, 0), yet nothing is added or taken away: spaces 0 and 1 both
    // lie outside the object, so its own position plays no part.
    ExpectNear(Conventions::Convert(pParent->GetTransform(), local, 0, 1, Conventions::kPoint), local);
}

TEST_F(AIScriptAPIConventionsTest, ColoursPackRedHighWithEachComponentClampedToAByte)
{
    EXPECT_EQ(Conventions::ColorByte(-1.0f), 0);
    EXPECT_EQ(Conventions::ColorByte(2.0f), 255);
    // 0.5 * 255 is 127.5, and the fraction is dropped, not rounded up to 128.
    EXPECT_EQ(Conventions::ColorByte(0.5f), 127);
    // NaN fails every ordered comparison, so a clamp built on comparisons could let it through; it
    // must come out as 0.
    EXPECT_EQ(Conventions::ColorByte(std::nanf("")), 0);
    // Byte by byte: -1 clamps to 00, 2 clamps to FF, 0.2 * 255 = 51 is 33, and 0.5 gives 7F.
    EXPECT_EQ(Conventions::PackColor(-1.0f, 2.0f, 0.2f, 0.5f), 0x00FF337Fu);
    const auto [r, g, b, a] = Conventions::UnpackColor(0x00FF337Fu);
    EXPECT_EQ(r, 0.0f);
    EXPECT_FLOAT_EQ(g, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.2f);
    // Packing loses precision: the alpha of 0.5 comes back as 127 / 255, about 0.498.
    EXPECT_FLOAT_EQ(a, 127.0f / 255.0f);
}

TEST_F(AIScriptAPIConventionsTest, EulerAnglesInDegreesBecomeTheStoredRotationWithWNegated)
{
    // A quaternion holds the half angle, so 90 degrees about y gives sin 45 = cos 45 = 0.7071; w
    // then takes the opposite sign, which RotationToEuler has to allow for.
    const Quaternion q = Conventions::EulerToRotation(0.0f, 90.0f, 0.0f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.7071068f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, -0.7071068f, 1e-6f);
    ExpectNear(Conventions::RotationToEuler(q), Vector3(0.0f, 90.0f, 0.0f), 1e-3f);
    // Three different angles, so that a mixed-up axis or rotation order in one direction would
    // show, which a turn about a single axis might hide.
    ExpectNear(Conventions::RotationToEuler(Conventions::EulerToRotation(30.0f, -20.0f, 10.0f)), Vector3(30.0f, -20.0f, 10.0f), 1e-3f);
}

TEST_F(AIScriptAPIConventionsTest, ANamedResourceIsLentToItsUserAndReleasedAfter)
{
    Resource* bank = pKernel->GetResourceFactory()->CreateResource(AnimBank::kResourceType, "Walk", "", true);
    ASSERT_NE(bank, nullptr);
    // The test's own reference from the creation is included here and is given back by the Release
    // at the end.
    const uint32 references = bank->GetReferenceCount();
    Resource* seen = nullptr;
    // The resource carries one extra reference while the user runs. The user's answer becomes the
    // result, as the later call answering false shows.
    EXPECT_TRUE(Conventions::UseResource(AnimBank::kResourceType, {"Walk", 4}, [&](Resource* resource) {
        seen = resource;
        EXPECT_EQ(resource->GetReferenceCount(), references + 1);
        return true;
    }));
    EXPECT_EQ(seen, bank);
    EXPECT_EQ(bank->GetReferenceCount(), references);
    EXPECT_FALSE(Conventions::UseResource(AnimBank::kResourceType, {"Walk", 4}, [](Resource*) { return false; }));

    // Nothing to lend: the user is not called and the factory says why.
    Testing::LogRecorder log;
    bool called = false;
    // The user would answer true if it were called, so a false result cannot have come from it.
    EXPECT_FALSE(Conventions::UseResource(AnimBank::kResourceType, {"Run", 3}, [&](Resource*) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Could not load resource 'Run'"), 1u);
    bank->Release();
}
}
}
