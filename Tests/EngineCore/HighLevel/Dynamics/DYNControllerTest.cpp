/*
 * Drives dynamics controllers through a world with a fixed time step and checks what reaches the
 * owner's object and the underlying ODE body. A test makes bodies with the fixture's helpers,
 * changes settings on the controller, and calls Run, which carries pending changes into ODE, steps
 * the world and places the objects. Shape changes take effect in Run and not at the setter, and
 * the object's shown pose can lag behind the ODE body's. The later tests save a controller to a
 * record, alter its bytes or its version, and load it into another controller.
 */
#include "Tests/EngineCore/HighLevel/Dynamics/DYNWorldTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <cfloat>
#include <ode/ode.h>

namespace Quorin::EngineCore
{
namespace
{
using DynamicsTest = Testing::DYNWorldTest;
using Testing::LogRecorder;

// A frame of 1/60 s holds two of these steps, so a step is 1/120 s; the expected numbers below
// rest on that.
constexpr float kStep = DYNWorld::kDefaultTimeStep;

// Bodies that keep their speed: no gravity, no damping.
void MakeFree(DYNController& body)
{
    // Without gravity or damping, a change in velocity can come only from what the test itself
    // does.
    body.EnableGravity(false);
    body.SetLinearDamping(Vector3());
    body.SetAngularDamping(Vector3());
}

TEST_F(DynamicsTest, SphereDroppedOnBoxSettlesOnItsTop)
{
    NewGround(Vector3(10.0f, 1.0f, 10.0f));
    DYNController& sphere = NewSphere(Vector3(0.0f, 3.0f, 0.0f), 0.5f);
    // Four seconds leave ample time for the drop of 2 units and for any bounce to die down.
    Run(1.0f / 60.0f, 240);

    // The box's top is at 0.5, so the sphere rests with its centre one radius above it; the contact
    // layer lets it sink by about a millimetre.
    const Vector3 position = PositionOf(sphere);
    EXPECT_NEAR(position.y, 1.0f, 0.01f);
    EXPECT_NEAR(position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(sphere.GetLinearVelocity().y, 0.0f, 0.05f);
    EXPECT_NEAR(sphere.GetLinearSpeed(), 0.0f, 0.05f);
}

TEST_F(DynamicsTest, ContactsNameTheOtherObjectWithANormalPointingAwayFromIt)
{
    DYNController& ground = NewGround(Vector3(10.0f, 1.0f, 10.0f));
    // The sphere starts 0.2 above its rest height and reaches the ground well within the half
    // second that follows.
    DYNController& sphere = NewSphere(Vector3(0.0f, 1.2f, 0.0f), 0.5f);
    Run(1.0f / 60.0f, 30);

    // Index 0 exists only if there is a contact, so the test has to stop here when there is none.
    ASSERT_GT(sphere.GetContactCount(), 0u);
    const DYNController::Contact& contact = sphere.GetContactAt(0);
    EXPECT_EQ(contact.pOther, ground.GetOwner());
    EXPECT_NEAR(contact.oNormal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(contact.oPosition.y, 0.5f, 0.01f);
    EXPECT_LT(sphere.GetTimeSinceLastCollision(), 1.0f / 30.0f);
    // The ground has no dynamics: it is a fixed obstacle that the contact never pushes.
    ASSERT_GT(ground.GetContactCount(), 0u);
    EXPECT_EQ(ground.GetContactAt(0).pOther, sphere.GetOwner());
    // Each side's normal points away from the other object, so the ground sees the sphere's normal
    // reversed.
    EXPECT_NEAR(ground.GetContactAt(0).oNormal.y, -1.0f, 1e-4f);
    EXPECT_EQ(PositionOf(ground), Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(DynamicsTest, TheTimeSinceTheLastContactFollowsTheFramesAlsoBetweenSteps)
{
    NewGround(Vector3(10.0f, 1.0f, 10.0f));
    DYNController& sphere = NewSphere(Vector3(0.0f, 1.2f, 0.0f), 0.5f);
    Run(1.0f / 60.0f, 30);
    ASSERT_GT(sphere.GetContactCount(), 0u);
    // Lifted clear of the ground and left floating, it touches nothing more; frames an eighth of a
    // step long run a step every eighth frame, and the time grows by every frame's time all the same.
    MakeFree(sphere);
    OwnerOf(sphere).Place(Vector3(0.0f, 50.0f, 0.0f));
    Run(kStep / 8.0f, 1);
    // Seven frames are less than one step, 80 make ten steps and 800 a hundred, about 0.83 s. An
    // error that builds up per frame or per step would show in the longest run.
    for (const uint32 frames : {7u, 80u, 800u})
    {
        // Only the growth during this round is compared, so what earlier rounds added does not
        // matter.
        const float before = sphere.GetTimeSinceLastCollision();
        Run(kStep / 8.0f, frames);
        EXPECT_NEAR(sphere.GetTimeSinceLastCollision() - before, float(frames) * kStep / 8.0f, 1e-4f) << frames << " frames";
    }
    EXPECT_EQ(sphere.GetContactCount(), 0u);
}

TEST_F(DynamicsTest, IdleBodiesMakeNoContacts)
{
    DYNController& ground = NewGround(Vector3(10.0f, 1.0f, 10.0f));
    // The sphere's lowest point is at 0.4, inside the box whose top is at 0.5, so only being idle
    // keeps the pair from making contacts.
    DYNController& sphere = NewSphere(Vector3(0.0f, 0.9f, 0.0f), 0.5f);
    ground.SetIdle(true);
    sphere.SetIdle(true);
    Run(1.0f / 60.0f, 2);
    EXPECT_EQ(sphere.GetContactCount(), 0u);
    EXPECT_EQ(ground.GetContactCount(), 0u);
    EXPECT_EQ(PositionOf(sphere), Vector3(0.0f, 0.9f, 0.0f));
}

TEST_F(DynamicsTest, CapsuleRestsAlongItsAxis)
{
    struct Case
    {
        uint8 iAxis;
        float fRestHeight;
    };
    // Radius 0.25 and length 1: standing on Y its centre is 0.5 + 0.25 above the box's top; lying
    // along Z it rests on its side.
    const Case cases[] = {{1, 0.5f + 0.75f}, {2, 0.5f + 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.iAxis));
        // Without this the capsule of the case before would still stand where the next one falls.
        Clear();
        NewGround(Vector3(10.0f, 1.0f, 10.0f));
        DYNController& capsule = NewBody(Vector3(0.0f, 2.0f, 0.0f));
        capsule.CreateCapsuleBody(0.25f, 1.0f, c.iAxis);
        // A standing capsule would otherwise be free to topple and lie on its side.
        capsule.EnableRotations(false);
        Run(1.0f / 60.0f, 180);
        EXPECT_NEAR(PositionOf(capsule).y, c.fRestHeight, 0.01f);
    }
}

TEST_F(DynamicsTest, FreeFallFollowsGravity)
{
    DYNController& sphere = NewSphere(Vector3(0.0f, 100.0f, 0.0f), 0.5f);
    // The closed formula below holds only if nothing but gravity changes the velocity.
    sphere.SetLinearDamping(Vector3());
    EXPECT_EQ(Run(1.0f / 60.0f, 60), 120u);
    // One second of steps; the library integrates velocity first, then position.
    EXPECT_NEAR(sphere.GetLinearVelocity().y, -9.81f, 1e-3f);
    // After step k the speed is 9.81 * step * k, and summing step * speed over n steps gives n *
    // (n + 1) / 2. For n = 120 the fall is about 4.946, for n = 119 about 4.864.
    const auto fallen = [](float n) { return 100.0f - 9.81f * kStep * kStep * n * (n + 1.0f) / 2.0f; };
    EXPECT_NEAR(float(dBodyGetPosition(sphere.GetBody())[1]), fallen(120.0f), 1e-3f);
    // With no time left over the object shows the pose before the last step: the fraction is 0.
    EXPECT_NEAR(PositionOf(sphere).y, fallen(119.0f), 1e-3f);
}

TEST_F(DynamicsTest, ImpulseActsDuringOneStepAndForceDuringEach)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetMass(2.0f);
    body.AddLinearImpulse(Vector3(4.0f, 0.0f, 0.0f));
    Run(1.0f / 60.0f, 1);
    // An impulse of 4 on a mass of 2 gives a speed of 2 at once. The next frame adds nothing, so
    // the impulse is used up after one step.
    EXPECT_NEAR(body.GetLinearVelocity().x, 2.0f, 1e-4f);
    Run(1.0f / 60.0f, 1);
    EXPECT_NEAR(body.GetLinearVelocity().x, 2.0f, 1e-4f);

    // A force given each frame acts on both steps of the frame.
    body.AddForce(Vector3(0.0f, 0.0f, 6.0f));
    Run(1.0f / 60.0f, 1);
    // The acceleration 6 / 2 acts over two steps of 1/120 s, which gives 0.05.
    EXPECT_NEAR(body.GetLinearVelocity().z, 6.0f / 2.0f * 2.0f * kStep, 1e-4f);
    // The force of the frame before is gone by now: had it stayed, this frame would gain 0.1
    // instead of another 0.05.
    body.AddForce(Vector3(0.0f, 0.0f, 6.0f));
    Run(1.0f / 60.0f, 1);
    EXPECT_NEAR(body.GetLinearVelocity().z, 6.0f / 2.0f * 4.0f * kStep, 1e-4f);
}

TEST_F(DynamicsTest, ForceOfAFrameWithoutStepIsAveragedIntoTheNextStep)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetMass(1.0f);
    Run(1.0f / 60.0f, 1);
    // The accumulator must be exactly empty here, or the first short frame below might already
    // complete a step.
    ASSERT_EQ(World().GetAccumulator(), 0.0f);

    // One frame of 0.6 steps runs nothing; two make 1.2 and run a single step.
    const float dt = kStep * 0.6f;
    body.AddForce(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(Run(dt, 1), 0u);
    EXPECT_EQ(body.GetSkippedSteps(), 1u);
    body.AddForce(Vector3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(Run(dt, 1), 1u);
    // The two frames' forces average to 3, which acts on mass 1 for one step: 3 / 120 = 0.025.
    // Adding them up instead would double the result.
    EXPECT_NEAR(body.GetLinearVelocity().x, (2.0f + 4.0f) / 2.0f * kStep, 1e-5f);
}

TEST_F(DynamicsTest, DampingTakesItsShareOfTheVelocityEachStep)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetLinearDamping(Vector3(0.01f, 0.01f, 0.01f));
    body.SetLinearVelocity(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(Run(1.0f / 60.0f, 1), 2u);
    // The damping value is a share per second, so one step takes 0.01 / 120 of the velocity, and
    // two steps multiply what is kept.
    const float kept = 1.0f - 0.01f * kStep;
    EXPECT_NEAR(body.GetLinearVelocity().x, 10.0f * kept * kept, 1e-5f);
}

TEST_F(DynamicsTest, SpeedLimitAppliesOnlyBelowItsCeiling)
{
    struct Case
    {
        float fLimit;
        float fSpeed;
    };
    // A limit of 5 cuts the speed down to 5, while 9999 already leaves the body at its full 20000,
    // as 10000 does.
    const Case cases[] = {{5.0f, 5.0f}, {9999.0f, 20000.0f}, {10000.0f, 20000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fLimit);
        DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
        MakeFree(body);
        body.SetLinearSpeedLimit(c.fLimit);
        body.SetLinearVelocity(Vector3(0.0f, 0.0f, 20000.0f));
        Run(1.0f / 60.0f, 1);
        EXPECT_NEAR(body.GetLinearSpeed(), c.fSpeed, 1e-2f);
        // The next round puts its sphere in the same place, so this one has to go first.
        OwnerOf(body).DestroyController();
    }
}

// A speed is the length of a velocity a float holds, however large: never a number that is not finite.
TEST_F(DynamicsTest, TheSpeedOfAHugeVelocityIsFinite)
{
    struct Case
    {
        Vector3 oVelocity;
        float fSpeed;
    };
    // Squaring 1e30 or 3e19 exceeds the float range, so a plain sum of float squares would give
    // infinity. The third case is a 3-4-5 triangle; in the last one the true length is beyond
    // FLT_MAX and the result stops at FLT_MAX.
    const Case cases[] = {{Vector3(0.0f, 0.0f, 0.0f), 0.0f}, {Vector3(1e30f, 0.0f, 0.0f), 1e30f}, {Vector3(0.0f, -3e19f, 4e19f), 5e19f},
                          {Vector3(FLT_MAX, FLT_MAX, FLT_MAX), FLT_MAX}};
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    // The velocities are only set and read back on the controller: no Run follows, so the world
    // never steps with them.
    body.EnableDynamics(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fSpeed);
        body.SetLinearVelocity(c.oVelocity);
        EXPECT_FLOAT_EQ(body.GetLinearSpeed(), c.fSpeed);
    }
}

TEST_F(DynamicsTest, MassOfZeroOrBelowIsRefusedWithAWarning)
{
    for (const float mass : {0.0f, -3.0f})
    {
        SCOPED_TRACE(mass);
        DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
        body.SetMass(5.0f);
        // Running applies the pending changes and clears their flags, so a flag seen after the
        // refused call could only come from that call.
        Run(1.0f / 60.0f, 1);
        ASSERT_EQ(body.GetChangeFlags(), 0u);

        LogRecorder log;
        body.SetMass(mass);
        EXPECT_EQ(body.GetMass(), 5.0f);
        EXPECT_EQ(body.GetChangeFlags(), 0u);
        // The list is compared as a whole, so the refusal has to log exactly one line in each
        // round.
        const std::vector<Testing::LogLine> expected = {{'W', 0, "Refusing a body mass of " + std::to_string(int(mass)) + ": the mass stays 5"}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
        // A further frame shows that the ODE body, too, still has the mass of 5.
        Run(1.0f / 60.0f, 1);
        dMass built;
        dBodyGetMass(body.GetBody(), &built);
        EXPECT_NEAR(built.mass, 5.0, 1e-6);
        OwnerOf(body).DestroyController();
    }
}

TEST_F(DynamicsTest, LargestFloatMassMakesTheBodyKinematic)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    // The largest float is not taken as a mass but works as a switch to the kinematic state.
    body.SetMass(DYNController::kKinematicMass);
    EXPECT_TRUE(body.IsStateSet(DYNController::kStateKinematic));
    // The mass itself stays for when the body turns dynamic again.
    EXPECT_EQ(body.GetMass(), 75.0f);
    Run(1.0f / 60.0f, 30);
    EXPECT_TRUE(dBodyIsKinematic(body.GetBody()));
    // Gravity does not move a kinematic body.
    EXPECT_EQ(PositionOf(body), Vector3(0.0f, 10.0f, 0.0f));

    // An ordinary mass switches the body back to dynamic, so gravity takes hold in the next frame.
    body.SetMass(3.0f);
    EXPECT_FALSE(body.IsStateSet(DYNController::kStateKinematic));
    Run(1.0f / 60.0f, 1);
    EXPECT_FALSE(dBodyIsKinematic(body.GetBody()));
    EXPECT_LT(PositionOf(body).y, 10.0f);
}

// The shown pose lies between the last two steps, weighted by the time left in the accumulator, so
// it trails the ODE body by up to one step. Here the body is at 0.1 and the object at 0.05.
TEST_F(DynamicsTest, PoseBetweenStepsIsInterpolated)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetLinearVelocity(Vector3(12.0f, 0.0f, 0.0f));
    // 1.5 steps: one step runs and half a step stays in the accumulator.
    EXPECT_EQ(Run(kStep * 1.5f, 1), 1u);
    EXPECT_NEAR(World().GetAccumulator(), kStep * 0.5f, 1e-6f);
    // Half-way between the pose before the step (0) and after it (12 * step).
    EXPECT_NEAR(PositionOf(body).x, 0.5f * 12.0f * kStep, 1e-4f);
    EXPECT_NEAR(body.GetInterpolatedPosition().x, 0.5f * 12.0f * kStep, 1e-4f);
}

TEST_F(DynamicsTest, RebuiltShapeStartsWhereTheObjectIs)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetLinearVelocity(Vector3(6.0f, 0.0f, 0.0f));
    Run(1.0f / 60.0f, 10);
    // This is the object's shown place, not the ODE body's; the new body starts from here.
    const Vector3 before = PositionOf(body);
    body.CreateSphereBody(0.75f);
    // The old body is gone as soon as a new shape is asked for, and the new one exists only after
    // the next Run. A pointer from GetBody must not be kept across a change of shape.
    EXPECT_EQ(body.GetBody(), nullptr);
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(body.GetBody(), nullptr);
    // It starts from the object's place with the speed and settings the old body had: one frame on,
    // still weightless.
    const dReal* p = dBodyGetPosition(body.GetBody());
    // Two steps at the old speed of 6 cover 6 / 60 = 0.1.
    EXPECT_NEAR(p[0], before.x + 6.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(p[1], before.y, 1e-4f);
    EXPECT_FALSE(dBodyGetGravityMode(body.GetBody()));
}

TEST_F(DynamicsTest, SameSphereRadiusChangesNothing)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    Run(1.0f / 60.0f, 1);
    dxBody* built = body.GetBody();
    ASSERT_NE(built, nullptr);
    // The radius counts without its sign, so -0.5 equals the present 0.5: the call succeeds, keeps
    // the same ODE body and asks for no rebuild.
    EXPECT_TRUE(body.CreateSphereBody(-0.5f));
    EXPECT_EQ(body.GetBody(), built);
    EXPECT_EQ(body.GetChangeFlags() & DYNController::kChangeRebuildBody, 0u);
}

TEST_F(DynamicsTest, CompositeBodyNeedsItsKindAndAGeometry)
{
    DYNController& body = NewBody(Vector3(0.0f, 10.0f, 0.0f));
    // Geometry is refused until CreateCompositeBody has set the kind, and finalizing is refused
    // while there is no geometry.
    EXPECT_FALSE(body.AddCompositeBodySphereGeometry(1.0f, Vector3()));
    EXPECT_TRUE(body.CreateCompositeBody());
    EXPECT_FALSE(body.FinalizeCompositeBody());
    EXPECT_TRUE(body.AddCompositeBodySphereGeometry(0.5f, Vector3(-1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(body.AddCompositeBodyBoxGeometry(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(body.FinalizeCompositeBody());
    body.EnableGravity(false);
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(body.GetBody(), nullptr);
    // The box outweighs the sphere at equal density, so the centre leans its way.
    EXPECT_GT(body.GetCompositeCenter().x, 0.0f);
    dMass built;
    dBodyGetMass(body.GetBody(), &built);
    // The controller's default mass of 75 is for the whole body, however many geometries share it.
    EXPECT_NEAR(built.mass, 75.0, 1e-3);
    // ODE places a body by its centre of mass, so the body sits at the composite centre while the
    // object itself stays at 0.
    EXPECT_NEAR(dBodyGetPosition(body.GetBody())[0], body.GetCompositeCenter().x, 1e-5);
    EXPECT_NEAR(PositionOf(body).x, 0.0f, 1e-5f);
}

TEST_F(DynamicsTest, GuardBoxHoldsTheBodyInside)
{
    DYNController& body = NewSphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetGuardBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    body.EnableGuardBox(true);
    body.SetLinearVelocity(Vector3(90.0f, 3.0f, 0.0f));
    // Unhindered, the sphere would reach x = 90 / 30 = 3, well outside the box.
    Run(1.0f / 60.0f, 2);
    // The body's position is held at the wall, its radius not counted. Only the velocity into the
    // wall is cleared; the part along y goes on.
    EXPECT_NEAR(PositionOf(body).x, 1.0f, 1e-5f);
    EXPECT_EQ(body.GetLinearVelocity().x, 0.0f);
    EXPECT_NEAR(body.GetLinearVelocity().y, 3.0f, 1e-4f);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using DynamicsTest = Testing::DYNWorldTest;

TEST_F(DynamicsTest, RecordSectionReadsBackWhatWasSaved)
{
    struct Case
    {
        uint32 iVersion;
        bool bShape;
        bool bCollisionBits;
    };
    // All cases read the same bytes under different version numbers. The collision bits are taken
    // from the record for version 50 but not for 49, and the shape for 31 but not for 30.
    const Case cases[] = {{52, true, true}, {50, true, true}, {49, true, false}, {31, true, false}, {30, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iVersion);
        DYNController& saved = NewBody(Vector3());
        saved.CreateCompositeBody();
        saved.AddCompositeBodySphereGeometry(0.5f, Vector3(1.0f, 0.0f, 0.0f));
        saved.AddCompositeBodyCapsuleGeometry(0.25f, 2.0f, 2, Vector3(0.0f, 0.0f, -1.0f));
        saved.SetOffset(Vector3(0.0f, 0.5f, 0.0f));
        saved.SetMass(DYNController::kKinematicMass);
        saved.SetFriction(0.3f);
        saved.SetLinearDamping(Vector3(0.1f, 0.2f, 0.3f));
        saved.SetGuardBox(Vector3(-5.0f, -6.0f, -7.0f), Vector3(5.0f, 6.0f, 7.0f));
        saved.SetCollisionCategoryBit(3, true);
        saved.SetCollisionMaskBit(0, false);
        // A failing ASSERT inside the lambda leaves only the lambda, not the test.
        WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });

        // The target starts as a sphere, so the shape kind expected below can only come from Load
        // replacing it.
        DYNController& loaded = NewSphere(Vector3(), 2.0f);
        File file;
        ASSERT_TRUE(file.OpenForLoad("Records/dynamics"));
        EXPECT_TRUE(loaded.Load(file, c.iVersion));
        EXPECT_EQ(loaded.GetShapeKind(), c.bShape ? DYNController::kShapeComposite : DYNController::kShapeNone);
        if (!c.bShape)
            continue;
        EXPECT_EQ(loaded.GetCompositeGeometryCount(), 2u);
        EXPECT_EQ(loaded.GetFriction(), 0.3f);
        EXPECT_EQ(loaded.GetLinearDamping(), Vector3(0.1f, 0.2f, 0.3f));
        // The record's mass is 75: the kinematic switch travels in the state.
        EXPECT_TRUE(loaded.IsStateSet(DYNController::kStateKinematic));
        // Bit 0 is set by default and bit 3 was added: 1 + 8 = 9. The mask loses its default bit 0
        // and becomes 0. Without bits from the record, both stay at their default of 1.
        EXPECT_EQ(loaded.GetCategoryBits(), c.bCollisionBits ? 0x9u : 1u);
        EXPECT_EQ(loaded.GetMaskBits(), c.bCollisionBits ? 0u : 1u);
        // A load marks everything as changed, since no ODE object matches the new settings yet.
        EXPECT_EQ(loaded.GetChangeFlags(), DYNController::kChangeAll);
        // The geometries came with the record, so finalizing works without adding them again.
        EXPECT_TRUE(loaded.FinalizeCompositeBody());
    }
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using DynamicsTest = Testing::DYNWorldTest;

TEST_F(DynamicsTest, RecordClaimingMoreGeometriesThanItHoldsReadsOnlyThoseThere)
{
    DYNController& saved = NewBody(Vector3());
    saved.CreateCompositeBody();
    saved.AddCompositeBodyBoxGeometry(Vector3(1.0f, 2.0f, 3.0f), Vector3());
    WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });
    // The count sits after the section size, the kind byte and the three size floats.
    std::string& bytes = Files()["Records/dynamics"];
    // The count takes two bytes at offset 17, and both become 0xFF: the record now claims 65535
    // geometries.
    bytes[4 + 1 + 12] = char(0xFF);
    bytes[4 + 1 + 13] = char(0xFF);
    // The data is cut off after the first geometry, while the section size at the front keeps its
    // old, larger value. Reading has to stop where the data ends.
    bytes.resize(4 + 1 + 12 + 2 + 4 + 27);

    DYNController& loaded = NewBody(Vector3());
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/dynamics"));
    EXPECT_TRUE(loaded.Load(file, 52));
    EXPECT_EQ(loaded.GetShapeKind(), DYNController::kShapeComposite);
    EXPECT_EQ(loaded.GetCompositeGeometryCount(), 1u);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using DynamicsTest = Testing::DYNWorldTest;

TEST_F(DynamicsTest, RecordOfLargestFloatMassBuildsAKinematicBodyOfMassOne)
{
    DYNController& saved = NewSphere(Vector3(), 0.5f);
    WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });
    // The mass follows the section size, the kind, the sizes, the offset, the reserved floats and
    // the state.
    std::string& bytes = Files()["Records/dynamics"];
    const float largest = DYNController::kKinematicMass;
    // The mass starts at byte 4 + 1 + 12 + 12 + 12 + 2 = 43 and is overwritten in place, so the
    // fields after it keep their offsets.
    bytes.replace(4 + 1 + 12 + 12 + 12 + 2, sizeof largest, reinterpret_cast<const char*>(&largest), sizeof largest);

    DYNController& loaded = NewBody(Vector3(0.0f, 10.0f, 0.0f));
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/dynamics"));
    ASSERT_TRUE(loaded.Load(file, 52));
    // Unlike SetMass, which keeps the former mass when given this value, Load stores the value
    // itself and also sets the kinematic state.
    EXPECT_EQ(loaded.GetMass(), DYNController::kKinematicMass);
    EXPECT_TRUE(loaded.IsStateSet(DYNController::kStateKinematic));
    loaded.EnableDynamics(true);
    loaded.CreateSphereBody(0.5f);
    Run(1.0f / 60.0f, 10);
    ASSERT_NE(loaded.GetBody(), nullptr);
    dMass built;
    dBodyGetMass(loaded.GetBody(), &built);
    // The largest float is not handed on to ODE: the body is built with a mass of 1.
    EXPECT_NEAR(built.mass, 1.0, 1e-6);
    EXPECT_TRUE(dBodyIsKinematic(loaded.GetBody()));
    // Ten frames under gravity leave it where it was, as befits a kinematic body.
    EXPECT_EQ(PositionOf(loaded), Vector3(0.0f, 10.0f, 0.0f));
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using DynamicsTest = Testing::DYNWorldTest;
using Testing::LogRecorder;

TEST_F(DynamicsTest, SectionEndingBeforeItsBodyKeepsTheDefaultsAndReadsNothingBeyond)
{
    DYNController& saved = NewSphere(Vector3(), 0.5f);
    saved.SetFriction(0.125f);
    WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });
    // The section now holds only the kind and the sizes; the bytes after it stand for the record's
    // next section and must not become body settings.
    std::string& bytes = Files()["Records/dynamics"];
    // One byte for the kind and three floats of four bytes for the sizes make 13.
    const uint32 shortSize = 1 + 12;
    bytes.replace(0, sizeof shortSize, reinterpret_cast<const char*>(&shortSize), sizeof shortSize);
    // Four bytes of 0x7F read as a huge float, so a setting wrongly taken from here would stand
    // out.
    std::fill(bytes.begin() + 4 + shortSize, bytes.end(), char(0x7F));

    DYNController& loaded = NewBody(Vector3());
    // Taken before the load, so the check below does not depend on the default's actual number.
    const float defaultFriction = loaded.GetFriction();
    LogRecorder log;
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/dynamics"));
    EXPECT_TRUE(loaded.Load(file, 52));
    // Reading stops at byte 17, the section's end, so the next section would be read from its
    // proper start.
    EXPECT_EQ(file.GetCursor(), 4 + shortSize);
    EXPECT_EQ(loaded.GetShapeKind(), DYNController::kShapeSphere);
    // Neither the saved 0.125 nor the filler has replaced the default.
    EXPECT_EQ(loaded.GetFriction(), defaultFriction);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Dynamics controller section ends before its body settings"), 1u);
}
}
}
