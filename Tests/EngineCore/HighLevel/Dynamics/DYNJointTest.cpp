/*
 * Checks the joints a body can hold, both as the engine records them and as the ODE library
 * carries them out. A joint begins as a record under a key in the controller. Setters change that
 * record, and a later step of the world builds the library's joint from it or hands it new limits.
 * The tests therefore create and set joints, run frames, and only then ask ODE for angles, axes,
 * anchors and attached bodies; checks on the record, its flags or reference counts need no step.
 * Refused joints are recognised by counting their log lines.
 */
#include "Tests/EngineCore/HighLevel/Dynamics/DYNWorldTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <ode/ode.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
using Testing::DYNWorldTest;

// Joints are found by key within one body, so separate bodies can use the same value; a second
// joint on the same body takes kKey + 1.
constexpr uint32 kKey = 0x1234;
constexpr float kPi = std::numbers::pi_v<float>;

class DYNJointTest : public DYNWorldTest
{
protected:
    // A weightless body free of damping, so that only the pushes of the test move it.
    DYNController& NewFreeBox(const Vector3& position)
    {
        // The box has a shape from the start because a joint cannot be created on a shapeless
        // body.
        DYNController& body = NewBody(position);
        body.CreateBoxBody(Vector3(0.5f, 0.5f, 0.5f));
        body.EnableGravity(false);
        body.SetLinearDamping(Vector3());
        body.SetAngularDamping(Vector3());
        return body;
    }

    // Null until a step has built the joint. The record itself must exist, since the result of
    // GetJoint(kKey) is dereferenced unchecked.
    static dJointID Built(const DYNController& body) { return body.GetJoint(kKey)->GetJoint(); }
};

// Each case pushes a jointed body for 120 frames, two seconds, and keeps the lowest and highest
// value measured. Both must lie in the case's range, which is a little wider than the stops
// because the solver lets a joint overshoot slightly.
TEST_F(DYNJointTest, EachKindHoldsWithinItsLimits)
{
    struct Case
    {
        const char* pName;
        // Makes the joint on `a` (towards `b` or the world), sets its limits and pushes the body.
        std::function<void(DYNController& a, DYNController& b)> fnSetUp;
        // The measured value and the range it must stay in.
        std::function<float(dJointID)> fnMeasure;
        float fMin;
        float fMax;
        // When false, b loses its controller before fnSetUp runs, so such a case must not touch
        // its second argument.
        bool bTwoBodies;
        // How far the push must have taken the joint, so that the stops were reached.
        float fReach;
    };
    const Case cases[] = {
        {"ball: the body swings at the anchor's distance",
         [](DYNController& a, DYNController&) {
             ASSERT_TRUE(a.CreateBallJoint(kKey, nullptr));
             a.SetBallJointAnchor(kKey, Vector3(0.0f, 1.0f, 0.0f));
             // NewFreeBox turned gravity off; the swing needs it back, along with a sideways push.
             a.EnableGravity(true);
             a.AddLinearImpulse(Vector3(30.0f, 0.0f, 0.0f));
         },
         [](dJointID j) {
             // ODE works out the anchor once from each side of the joint. The two points coincide
             // while the joint holds, so their distance is the joint's error, allowed up to 0.01.
             // A ball has no stops here, hence a reach of 0.
             dVector3 anchor, onBody;
             dJointGetBallAnchor(j, anchor);
             dJointGetBallAnchor2(j, onBody);
             return float(std::sqrt((anchor[0] - onBody[0]) * (anchor[0] - onBody[0]) + (anchor[1] - onBody[1]) * (anchor[1] - onBody[1]) +
                                    (anchor[2] - onBody[2]) * (anchor[2] - onBody[2])));
         },
         0.0f, 0.01f, false, 0.0f},
        {"hinge: the angle stays between its stops",
         [](DYNController& a, DYNController&) {
             ASSERT_TRUE(a.CreateHingeJoint(kKey, nullptr));
             // The stops differ on purpose: the measure drops the sign, and a reach of 0.45 lies
             // beyond the 0.25 stop, so only a swing to the 0.5 stop can satisfy it.
             a.SetHingeJointAxisAngleLimitMin(kKey, -0.25f);
             a.SetHingeJointAxisAngleLimitMax(kKey, 0.5f);
             a.AddAngularImpulse(Vector3(0.0f, 5.0f, 0.0f));
         },
         [](dJointID j) { return float(std::fabs(dJointGetHingeAngle(j))); }, 0.0f, 0.55f, false, 0.45f},
        {"hinge-2: the steering angle stays between its stops",
         [](DYNController& a, DYNController& b) {
             ASSERT_TRUE(a.CreateHinge2Joint(kKey, b.GetOwner()));
             a.SetHinge2JointAxis1AngleLimitMin(kKey, -0.3f);
             a.SetHinge2JointAxis1AngleLimitMax(kKey, 0.3f);
             // The push goes to b, while a has its dynamics off and serves as the fixed side of
             // the joint.
             a.EnableDynamics(false);
             b.AddAngularImpulse(Vector3(0.0f, 20.0f, 0.0f));
         },
         [](dJointID j) { return float(std::fabs(dJointGetHinge2Angle1(j))); }, 0.0f, 0.35f, true, 0.27f},
        {"slider: the extension stays between its stops and the body keeps to the axis",
         [](DYNController& a, DYNController&) {
             ASSERT_TRUE(a.CreateSliderJoint(kKey, nullptr));
             a.SetSliderJointAxisExtensionLimitMin(kKey, -1.0f);
             a.SetSliderJointAxisExtensionLimitMax(kKey, 0.5f);
             // The y part drives the body along the axis and the x part tries to push it off. The
             // reach of 0.95 is beyond the upper stop at 0.5, so the body must get to the lower
             // one at -1.
             a.AddLinearImpulse(Vector3(5.0f, -40.0f, 0.0f));
         },
         [](dJointID j) {
             // A body more than 0.01 off the axis in x yields 99, which breaks the upper bound of
             // 0.55 and fails the case.
             const dReal* p = dBodyGetPosition(dJointGetBody(j, 0));
             return std::fabs(p[0]) > 0.01 ? 99.0f : float(dJointGetSliderPosition(j));
         },
         -1.1f, 0.55f, false, 0.95f},
        {"universal: both angles stay between their stops",
         [](DYNController& a, DYNController& b) {
             ASSERT_TRUE(a.CreateUniversalJoint(kKey, b.GetOwner()));
             // The two angles have different stops, so each is measured as a share of its own: 1
             // means at the stop. The bound of 1.15 allows 0.23 on the first axis and 0.46 on the
             // second, and the reach of 0.9 needs just one of them to come near its stop.
             a.SetUniversalJointAxis1AngleLimitMin(kKey, -0.2f);
             a.SetUniversalJointAxis1AngleLimitMax(kKey, 0.2f);
             a.SetUniversalJointAxis2AngleLimitMin(kKey, -0.4f);
             a.SetUniversalJointAxis2AngleLimitMax(kKey, 0.4f);
             a.EnableDynamics(false);
             b.AddAngularImpulse(Vector3(15.0f, 15.0f, 15.0f));
         },
         [](dJointID j) { return float(std::max(std::fabs(dJointGetUniversalAngle1(j)) / 0.2, std::fabs(dJointGetUniversalAngle2(j)) / 0.4)); },
         0.0f, 1.15f, true, 0.9f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Clear();
        DYNController& a = NewFreeBox(Vector3(0.0f, 5.0f, 0.0f));
        DYNController& b = NewFreeBox(Vector3(0.0f, 5.0f, 2.0f));
        if (!c.bTwoBodies)
            OwnerOf(b).DestroyController();
        c.fnSetUp(a, b);
        // Both start far outside any measured value, so the first frame replaces them.
        float lowest = 1e9f;
        float highest = -1e9f;
        for (uint32 frame = 0; frame < 120; ++frame)
        {
            Run(1.0f / 60.0f, 1);
            ASSERT_NE(Built(a), nullptr);
            const float value = c.fnMeasure(Built(a));
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_GE(lowest, c.fMin);
        EXPECT_LE(highest, c.fMax);
        // Without this a body that never moved would pass the range checks. For the slider, a
        // lowest value of -1 gives 1, which meets 0.95.
        EXPECT_GE(std::max(std::fabs(lowest), std::fabs(highest)), c.fReach);
    }
}

// Values are brought into range as they are set, so the record is read without running a step.
TEST_F(DYNJointTest, LimitsAreHeldInTheirRanges)
{
    DYNController& body = NewFreeBox(Vector3());
    ASSERT_TRUE(body.CreateHingeJoint(kKey, nullptr));
    ASSERT_TRUE(body.CreateHinge2Joint(kKey + 1, NewFreeBox(Vector3(0.0f, 0.0f, 2.0f)).GetOwner()));
    body.SetHingeJointAxisAngleLimitMax(kKey, 4.0f);
    body.SetHingeJointAxisAngleLimitMin(kKey, -4.0f);
    body.SetHingeJointAxisAngleLimitERP(kKey, 2.0f);
    body.SetHingeJointAxisAngleLimitCFM(kKey, -1.0f);
    // The acceleration is kept as the motor's force, which cannot go below 0. The speed keeps its
    // sign, as a negative one turns the motor the other way.
    body.SetHinge2JointAxis2MotorAcceleration(kKey + 1, -3.0f);
    body.SetHinge2JointAxis2MotorSpeedLimit(kKey + 1, -3.0f);
    const DYNJoint& hinge = *body.GetJoint(kKey);
    // The limits of 4 and -4 lie past half a turn and are held at exactly pi and -pi.
    EXPECT_EQ(hinge.GetParameter(DYNJoint::kHighStop1), kPi);
    EXPECT_EQ(hinge.GetParameter(DYNJoint::kLowStop1), -kPi);
    EXPECT_EQ(hinge.GetParameter(DYNJoint::kStopERP1), 1.0f);
    EXPECT_EQ(hinge.GetParameter(DYNJoint::kStopCFM1), 0.0f);
    EXPECT_EQ(body.GetJoint(kKey + 1)->GetParameter(DYNJoint::kMotorForce2), 0.0f);
    EXPECT_EQ(body.GetJoint(kKey + 1)->GetParameter(DYNJoint::kMotorSpeed2), -3.0f);

    // A setter for another kind changes nothing.
    body.SetSliderJointAxisExtensionLimitMax(kKey, 0.1f);
    EXPECT_EQ(hinge.GetParameter(DYNJoint::kHighStop1), kPi);
}

TEST_F(DYNJointTest, CreationNeedsAShapeAndAFreeName)
{
    DYNController& shapeless = NewBody(Vector3());
    EXPECT_FALSE(shapeless.CreateBallJoint(kKey, nullptr));
    DYNController& body = NewFreeBox(Vector3());
    EXPECT_TRUE(body.CreateBallJoint(kKey, nullptr));
    EXPECT_FALSE(body.CreateHingeJoint(kKey, nullptr));
    EXPECT_EQ(body.GetJoint(kKey)->GetType(), DYNJoint::kTypeBall);
    // Creation only asks for the build; the flag stays up until a step has done it.
    EXPECT_NE(body.GetChangeFlags() & DYNController::kChangeRebuildJoints, 0u);
}

// The library ends the process on these pairs; each is refused, said, and the world steps on.
TEST_F(DYNJointTest, JointsTheLibraryCannotHoldAreRefused)
{
    using Create = bool (DYNController::*)(uint32, DYNOwner*);
    struct Case
    {
        const char* pName;
        Create pfnCreate;
        bool bToWorld;  // whether a joint to the world is made
    };
    const Case cases[] = {
        {"ball", &DYNController::CreateBallJoint, true},
        {"hinge", &DYNController::CreateHingeJoint, true},
        {"hinge-2", &DYNController::CreateHinge2Joint, false},
        {"slider", &DYNController::CreateSliderJoint, true},
        {"universal", &DYNController::CreateUniversalJoint, true},
    };
    Testing::LogRecorder log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        DYNController& body = NewFreeBox(Vector3());
        // A joint holds a reference to its other object, so a refused one must leave this count as
        // it was.
        const uint32 references = OwnerOf(body).iReferences;
        EXPECT_FALSE((body.*c.pfnCreate)(kKey, body.GetOwner()));
        EXPECT_EQ(OwnerOf(body).iReferences, references);
        EXPECT_EQ(log.CountBeginningWith("Dynamics joint refused (test body): to its own object; no joint is made"), 1u);
        // Null stands for the world. The refusal above left the key free, so the same key serves
        // again; only hinge-2 is refused here, as it needs two bodies.
        EXPECT_EQ((body.*c.pfnCreate)(kKey, nullptr), c.bToWorld);
        EXPECT_EQ(log.CountBeginningWith("Dynamics joint refused (test body): hinge-2 without a second body"), c.bToWorld ? 0u : 1u);
        EXPECT_EQ(body.GetJointCount(), c.bToWorld ? 1u : 0u);
        Run(1.0f / 60.0f, 2);
        // The record is tested first because a refused hinge-2 leaves none for Built to
        // dereference.
        EXPECT_EQ(body.GetJoint(kKey) && Built(body), c.bToWorld);
        // Every kind logs the same text for the same object name, so lines left from one case
        // would spoil the count of 1 in the next.
        log.Clear();
        Clear();
    }
}

// Objects of two scenes stand in two worlds, which the library cannot join: the joint waits, said once.
TEST_F(DYNJointTest, JointToAnObjectOfAnotherSceneWaits)
{
    // Declared before the world that refers to it, so it is destroyed after it. A deque also keeps
    // references to its elements valid as more are added at the end.
    std::deque<Testing::TestDYNOwner> others;
    Testing::TestDYNWorld second(others);
    Testing::LogRecorder log;
    DYNController& body = NewFreeBox(Vector3(0.0f, 5.0f, 0.0f));
    Testing::TestDYNOwner& away = others.emplace_back();
    away.Place(Vector3(0.0f, 5.0f, 2.0f));
    DYNController& other = *away.GetDYNController();
    other.CreateBoxBody(Vector3(0.5f, 0.5f, 0.5f));
    other.EnableDynamics(true);
    ASSERT_TRUE(body.CreateBallJoint(kKey, &away));
    for (int frame = 0; frame < 3; ++frame)
    {
        // Both worlds step, so the other body exists and the joint cannot be waiting merely for
        // want of it.
        second.Update(1.0f / 60.0f);
        Run(1.0f / 60.0f, 1);
    }
    ASSERT_NE(other.GetBody(), nullptr);
    EXPECT_EQ(Built(body), nullptr);
    EXPECT_EQ(log.CountBeginningWith("Dynamics input refused (joint to an object of another scene)"), 1u);
    // The joint goes first because it holds a reference to an object that the next line destroys.
    body.DestroyAllJoints();
    others.clear();
}

TEST_F(DYNJointTest, JointHoldsItsOtherObjectAndANewShapeRemovesIt)
{
    DYNController& body = NewFreeBox(Vector3());
    DYNController& other = NewFreeBox(Vector3(0.0f, 0.0f, 2.0f));
    const uint32 references = OwnerOf(other).iReferences;
    ASSERT_TRUE(body.CreateBallJoint(kKey, other.GetOwner()));
    EXPECT_EQ(OwnerOf(other).iReferences, references + 1);
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(Built(body), nullptr);

    body.CreateSphereBody(0.25f);
    // Setting a new shape drops the joint records at once, and their references with them, without
    // waiting for a step.
    EXPECT_EQ(body.GetJointCount(), 0u);
    EXPECT_EQ(OwnerOf(other).iReferences, references);
}

// Limits are passed on to the library's joint in place, while the anchor counts only when the
// joint is built. The same joint pointer before and after shows that no rebuild took place.
TEST_F(DYNJointTest, BuiltJointTakesNewLimitsButNotANewAnchor)
{
    DYNController& body = NewFreeBox(Vector3(0.0f, 5.0f, 0.0f));
    ASSERT_TRUE(body.CreateHingeJoint(kKey, nullptr));
    Run(1.0f / 60.0f, 1);
    dJointID joint = Built(body);
    ASSERT_NE(joint, nullptr);
    EXPECT_FALSE(body.GetJoint(kKey)->IsDirty());

    body.SetHingeJointAnchor(kKey, Vector3(3.0f, 0.0f, 0.0f));
    body.SetHingeJointAxisAngleLimitMax(kKey, 0.75f);
    Run(1.0f / 60.0f, 1);
    EXPECT_EQ(Built(body), joint);
    EXPECT_NEAR(dJointGetHingeParam(joint, dParamHiStop), 0.75, 1e-6);
    dVector3 anchor;
    dJointGetHingeAnchor(joint, anchor);
    // Still the anchor from the build, at the body's own position (0, 5, 0); the x of 3 set since
    // has not reached it.
    EXPECT_NEAR(anchor[0], 0.0, 1e-4);
    EXPECT_NEAR(anchor[1], 5.0, 1e-4);
}

TEST_F(DYNJointTest, SliderTowardsAnotherObjectSlidesAlongTheLineBetweenThem)
{
    DYNController& body = NewFreeBox(Vector3(0.0f, 0.0f, 0.0f));
    DYNController& other = NewFreeBox(Vector3(3.0f, 4.0f, 0.0f));
    ASSERT_TRUE(body.CreateSliderJoint(kKey, other.GetOwner()));
    const Vector3 axis = body.GetJoint(kKey)->GetVector(DYNJoint::kAxis1);
    // The offset (3, 4, 0) has length 5, which gives the unit axis (0.6, 0.8, 0). It is set on
    // creation, before any step.
    EXPECT_NEAR(axis.x, 0.6f, 1e-5f);
    EXPECT_NEAR(axis.y, 0.8f, 1e-5f);
    Run(1.0f / 60.0f, 1);
    dVector3 built;
    dJointGetSliderAxis(Built(body), built);
    EXPECT_NEAR(built[0], 0.6, 1e-4);
    EXPECT_NEAR(built[1], 0.8, 1e-4);
}

TEST_F(DYNJointTest, JointsLeftByAReinitialisedBodyAreAttachedAgain)
{
    DYNController& body = NewFreeBox(Vector3(0.0f, 5.0f, 0.0f));
    DYNController& other = NewFreeBox(Vector3(0.0f, 5.0f, 2.0f));
    ASSERT_TRUE(body.CreateBallJoint(kKey, other.GetOwner()));
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(Built(body), nullptr);
    // Built once: nothing is left asking for a rebuild.
    EXPECT_EQ(body.GetChangeFlags() & DYNController::kChangeRebuildJoints, 0u);

    // The other body goes; the library lets go of the joint's end.
    other.Reinit();
    EXPECT_EQ(other.GetBody(), nullptr);
    // One step both makes the other body anew and attaches the joint to it.
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(other.GetBody(), nullptr);
    ASSERT_NE(Built(body), nullptr);
    // End 0 is the body that created the joint, end 1 the object it was given.
    EXPECT_EQ(dJointGetBody(Built(body), 0), body.GetBody());
    EXPECT_EQ(dJointGetBody(Built(body), 1), other.GetBody());

    // This body goes: its joint records stay and are built again.
    body.Reinit();
    // Unlike a new shape, Reinit keeps the records and raises the rebuild flag, so the next step
    // restores the joint from them.
    EXPECT_EQ(body.GetJointCount(), 1u);
    EXPECT_NE(body.GetChangeFlags() & DYNController::kChangeRebuildJoints, 0u);
    Run(1.0f / 60.0f, 1);
    EXPECT_EQ(body.GetChangeFlags() & DYNController::kChangeRebuildJoints, 0u);
    ASSERT_NE(Built(body), nullptr);
    EXPECT_EQ(dJointGetBody(Built(body), 0), body.GetBody());
    EXPECT_EQ(dJointGetBody(Built(body), 1), other.GetBody());
}
}
}
