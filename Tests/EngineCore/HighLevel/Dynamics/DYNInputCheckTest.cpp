#include "Tests/EngineCore/HighLevel/Dynamics/DYNWorldTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr uint32 kCheckedJointKey = 0x77;
constexpr float kHuge = 3e38f;
constexpr const char* kRestoredLine = "Dynamics : a step took a body past finite numbers or out of the world : it is put back where it was before that step and stopped";
constexpr float kCheckedFrame = 1.0f / 60.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNotANumber = std::nanf("");

// What the library holds of a body: every number finite, as the engine reads it in floats.
bool BodyIsFinite(const DYNController& body)
{
    const dBodyID b = body.GetBody();
    const auto finite = [](const dReal* values, int count) {
        for (int i = 0; i < count; ++i)
            if (!(std::fabs(values[i]) <= dReal(FLT_MAX)))
                return false;
        return true;
    };
    return finite(dBodyGetPosition(b), 3) && finite(dBodyGetLinearVel(b), 3) && finite(dBodyGetAngularVel(b), 3) && finite(dBodyGetQuaternion(b), 4);
}

// Offsets in a saved controller record, past the section size and the kind byte: the sizes; for a
// sphere, the mass after the sizes, the offset, the reserved floats and the state, and the guard box's
// lower corner after the five settings, the two dampings, the speed limit and the three auto-idle
// settings; for a composite, the first geometry's offset after the sizes, the count, its section size,
// kind, value and sizes.
constexpr size_t kSizes = 4 + 1, kReserved = kSizes + 12 + 12, kMass = kReserved + 12 + 2, kGuardBoxMin = kMass + 20 + 24 + 4 + 12,
                 kGeometryOffset = kSizes + 12 + 2 + 4 + 1 + 2 + 12;

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quaternion& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A record patched at one float, and what reading it leaves: the shape, the geometries and the line.
struct RecordCase
{
    const char* pName;
    bool bComposite;
    size_t iOffset;
    float fValue;
    uint8 iShape;
    uint32 iGeometries;
    const char* pLine;
};

class DYNInputCheckTest : public Testing::DYNWorldTest
{
protected:
    // A falling sphere and a second one 2 to its side, both run a frame so that their bodies exist.
    void SetUp() override
    {
        Testing::DYNWorldTest::SetUp();
        pBody = &NewSphere(Vector3(0.0f, 5.0f, 0.0f), 0.5f);
        pOther = &NewSphere(Vector3(2.0f, 5.0f, 0.0f), 0.5f);
        Run(kCheckedFrame, 2);
        ASSERT_NE(pBody->GetBody(), nullptr);
        LogRecorder::Clear();
    }

    static uint32 Refusals(const std::string& what) { return LogRecorder::CountBeginningWith("Dynamics input refused (" + what); }

    // A body shaped by `make` and saved, the float at `offset` of its record replaced by `value`, read
    // into a new body (the log cleared first); null when the read fails.
    DYNController* LoadPatched(const std::function<void(DYNController&)>& make, size_t offset, float value)
    {
        DYNController& saved = NewBody(Vector3());
        make(saved);
        WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });
        Files()["Records/dynamics"].replace(offset, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
        LogRecorder::Clear();
        DYNController& loaded = NewBody(Vector3(6.0f, 5.0f, 0.0f));
        File file;
        return file.OpenForLoad("Records/dynamics") && loaded.Load(file, 52) ? &loaded : nullptr;
    }

    // A loaded body with dynamics steps a few frames: built when it has a shape, finite, as the others.
    void ExpectStepsAsShaped(DYNController& loaded, uint8 shape)
    {
        loaded.EnableDynamics(true);
        Run(kCheckedFrame, 3);
        EXPECT_EQ(loaded.GetBody() != nullptr, shape != DYNController::kShapeNone);
        EXPECT_TRUE(BodyIsFinite(*pBody));
        if (loaded.GetBody())
        {
            EXPECT_TRUE(BodyIsFinite(loaded));
        }
    }

    LogRecorder oLog;
    DYNController* pBody = nullptr;
    DYNController* pOther = nullptr;
};

// A placement of the object that is not finite never reaches the body, which stays where it was; a
// body that does not move its object meets the placement every frame, and says so once, until a
// placement is taken.
TEST_F(DYNInputCheckTest, APlacementThatIsNotFiniteLeavesTheBodyWhereItWas)
{
    pBody->EnableDynamics(false);
    for (const float bad : {kInf, -kInf, kNotANumber})
    {
        SCOPED_TRACE(bad);
        LogRecorder::Clear();
        OwnerOf(*pBody).Place(Vector3(1.0f, 5.0f, 0.0f));
        Run(kCheckedFrame, 2);
        ASSERT_NEAR(dBodyGetPosition(pBody->GetBody())[0], 1.0, 1e-4);
        OwnerOf(*pBody).Place(Vector3(bad, 5.0f, 0.0f));
        Run(kCheckedFrame, 3);
        // NaN compares as no move at all: a rebuilt body is placed whatever, and then refused.
        pBody->Reinit();
        Run(kCheckedFrame, 3);
        ASSERT_NE(pBody->GetBody(), nullptr);
        EXPECT_TRUE(BodyIsFinite(*pBody));
        EXPECT_EQ(Refusals("body position not finite"), 1u);
    }
    OwnerOf(*pBody).Place(Vector3(1.0f, 7.0f, 0.0f));
    Run(kCheckedFrame, 1);
    EXPECT_NEAR(dBodyGetPosition(pBody->GetBody())[1], 7.0, 1e-4);
}

// Sums of requests and a step's share of an impulse can overflow what a float holds: the request that
// would is refused (the sum stays), and so is a step's force that did.
// A setting clamped at 0 takes max(0, v): a NaN or a negative infinity becomes 0, and only a positive
// infinity is refused. A damping takes each axis on its own.
TEST_F(DYNInputCheckTest, SettingsClampedAtZeroTakeNaNAsZeroAndRefuseOnlyAPositiveInfinity)
{
    struct Case
    {
        float fValue;
        float fExpected;
        uint32 iRefusals;
    };
    for (const Case& test : {Case{kNotANumber, 0.0f, 0}, Case{-kInf, 0.0f, 0}, Case{-2.0f, 0.0f, 0}, Case{0.0f, 0.0f, 0}, Case{kInf, 0.5f, 1}})
    {
        SCOPED_TRACE(test.fValue);
        LogRecorder::Clear();
        pBody->SetFriction(0.5f);
        pBody->SetFriction(test.fValue);
        EXPECT_EQ(pBody->GetFriction(), test.fExpected);
        EXPECT_EQ(Refusals("friction"), test.iRefusals);
    }
    LogRecorder::Clear();
    pBody->SetAngularDamping(Vector3(0.5f, 0.5f, 0.5f));
    pBody->SetAngularDamping(Vector3(kNotANumber, -2.0f, 4.0f));
    const Vector3 damping = pBody->GetAngularDamping();
    EXPECT_EQ(damping.x, 0.0f);
    EXPECT_EQ(damping.y, 0.0f);
    EXPECT_EQ(damping.z, 4.0f);
    pBody->SetLinearDamping(Vector3(0.5f, 0.5f, 0.5f));
    pBody->SetLinearDamping(Vector3(1.0f, kInf, 2.0f));
    EXPECT_EQ(pBody->GetLinearDamping().x, 1.0f);
    EXPECT_EQ(pBody->GetLinearDamping().y, 0.5f);
    EXPECT_EQ(pBody->GetLinearDamping().z, 2.0f);
    EXPECT_EQ(Refusals("linear damping"), 1u);
    EXPECT_EQ(Refusals("angular damping"), 0u);
    // The world steps on with what was taken.
    Run(kCheckedFrame, 2);
    EXPECT_TRUE(BodyIsFinite(*pBody));
}

TEST_F(DYNInputCheckTest, ForcesThatOverflowAreRefused)
{
    const dReal before = dBodyGetLinearVel(pBody->GetBody())[0];
    pBody->AddForce(Vector3(3e38f, 0.0f, 0.0f));
    pBody->AddForce(Vector3(3e38f, 0.0f, 0.0f));
    EXPECT_EQ(Refusals("force not finite"), 1u);
    pBody->AddForce(Vector3(-3e38f, 0.0f, 0.0f));
    pOther->AddLinearImpulse(Vector3(0.0f, 3e38f, 0.0f));
    Run(kCheckedFrame, 3);
    EXPECT_EQ(Refusals("step's force and torque not finite"), 1u);
    EXPECT_TRUE(BodyIsFinite(*pBody));
    EXPECT_TRUE(BodyIsFinite(*pOther));
    EXPECT_EQ(dBodyGetLinearVel(pBody->GetBody())[0], before);
    EXPECT_LT(dBodyGetLinearVel(pOther->GetBody())[1], 0.0);
}

// The library normalises joint axes and asserts on one it cannot: an axis of no length is refused
// where it is set, and axes that the placement leaves unusable keep the joint unbuilt, said once,
// until they change.
TEST_F(DYNInputCheckTest, JointsAreBuiltOnlyFromAxesTheLibraryCanTake)
{
    ASSERT_TRUE(pBody->CreateHingeJoint(kCheckedJointKey, nullptr));
    const Vector3 axis = pBody->GetJoint(kCheckedJointKey)->GetVector(DYNJoint::kAxis1);
    pBody->SetHingeJointAxis(kCheckedJointKey, Vector3());
    EXPECT_EQ(Refusals("joint axis of no length"), 1u);
    EXPECT_EQ(pBody->GetJoint(kCheckedJointKey)->GetVector(DYNJoint::kAxis1), axis);
    pBody->DestroyJoint(kCheckedJointKey);

    struct Case
    {
        const char* pName;
        std::function<void()> fnMake;
        std::function<void()> fnMend;
        const char* pFault;
    };
    const Case cases[] = {
        {"hinge-2 axes along each other",
         [this] {
             ASSERT_TRUE(pBody->CreateHinge2Joint(kCheckedJointKey, pOther->GetOwner()));
             pBody->SetHinge2JointAxis2(kCheckedJointKey, Vector3(0.0f, 2.0f, 0.0f));
         },
         [this] { pBody->SetHinge2JointAxis2(kCheckedJointKey, Vector3(0.0f, 0.0f, 1.0f)); }, "joint axes parallel"},
        {"universal axes along each other",
         [this] {
             ASSERT_TRUE(pBody->CreateUniversalJoint(kCheckedJointKey, nullptr));
             pBody->SetUniversalJointAxis1(kCheckedJointKey, Vector3(1.0f, 0.0f, 0.0f));
         },
         [this] { pBody->SetUniversalJointAxis1(kCheckedJointKey, Vector3(0.0f, 1.0f, 0.0f)); }, "joint axes parallel"},
        {"slider towards an object at the same place",
         [this] {
             OwnerOf(*pOther).Place(OwnerOf(*pBody).GetTransform().QueryGlobalTranslation());
             ASSERT_TRUE(pBody->CreateSliderJoint(kCheckedJointKey, pOther->GetOwner()));
         },
         [this] { pBody->SetSliderJointAxis(kCheckedJointKey, Vector3(1.0f, 0.0f, 0.0f)); }, "joint axis not finite or of no length"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder::Clear();
        c.fnMake();
        Run(kCheckedFrame, 4);
        EXPECT_EQ(pBody->GetJoint(kCheckedJointKey)->GetJoint(), nullptr);
        EXPECT_EQ(Refusals(c.pFault), 1u);
        EXPECT_TRUE(BodyIsFinite(*pBody));
        c.fnMend();
        Run(kCheckedFrame, 2);
        EXPECT_NE(pBody->GetJoint(kCheckedJointKey)->GetJoint(), nullptr);
        EXPECT_TRUE(BodyIsFinite(*pBody));
        pBody->DestroyJoint(kCheckedJointKey);
    }
}

// A shape the library cannot take (no volume, so no inertia, or a capsule's axis it has no
// direction for, which ends the process) gets no body, with a line naming the object, and the world
// steps on.
TEST_F(DYNInputCheckTest, AShapeTheLibraryCannotTakeGetsNoBody)
{
    struct Case
    {
        const char* pName;
        std::function<void(DYNController&)> fnShape;
        const char* pLine;
    };
    const auto composite = [](const std::function<void(DYNController&)>& add) {
        return [add](DYNController& c) {
            c.CreateCompositeBody();
            add(c);
            c.FinalizeCompositeBody();
        };
    };
    const Case cases[] = {
        {"sphere of radius 0", [](DYNController& c) { c.CreateSphereBody(0.0f); }, "body of test body refused (of no volume)"},
        {"box of one side", [](DYNController& c) { c.CreateBoxBody(Vector3(1.0f, 0.0f, 0.0f)); }, "body of test body refused (of no volume)"},
        {"capsule of radius 0", [](DYNController& c) { c.CreateCapsuleBody(0.0f, 1.0f, 1); }, "body of test body refused (of no volume)"},
        {"capsule of axis 3", [](DYNController& c) { c.CreateCapsuleBody(0.5f, 1.0f, 3); }, "body of test body refused (capsule axis not 0, 1 or 2)"},
        {"capsule of axis -1", [](DYNController& c) { c.CreateCapsuleBody(0.5f, 1.0f, uint8(-1)); },
         "body of test body refused (capsule axis not 0, 1 or 2)"},
        {"composite of a flat box", composite([](DYNController& c) { c.AddCompositeBodyBoxGeometry(Vector3(), Vector3(1.0f, 0.0f, 0.0f)); }),
         "body of test body refused (of no volume)"},
        {"composite capsule of axis 3", composite([](DYNController& c) { c.AddCompositeBodyCapsuleGeometry(0.5f, 1.0f, 3, Vector3()); }),
         "composite geometry of test body refused (capsule axis not 0, 1 or 2)"},
        {"composite geometry out of the world",
         composite([](DYNController& c) { c.AddCompositeBodySphereGeometry(0.5f, Vector3(0.0f, 2e8f, 0.0f)); }),
         "composite geometry of test body refused (offset out of the world)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder::Clear();
        DYNController& bad = NewBody(Vector3(4.0f, 5.0f, 0.0f));
        c.fnShape(bad);
        Run(kCheckedFrame, 3);
        EXPECT_EQ(bad.GetBody(), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith(std::string("Dynamics ") + c.pLine), 1u);
        EXPECT_TRUE(BodyIsFinite(*pBody));
    }
}

// A record whose shape the library cannot take leaves the controller shapeless, a geometry it cannot
// take is left out, and a mass of 0 or below keeps the one held; each said with the object's name.
TEST_F(DYNInputCheckTest, RecordShapesTheLibraryCannotTakeAreRefused)
{
    constexpr size_t kGeometrySizes = kGeometryOffset - 12;
    const RecordCase cases[] = {
        {"capsule of axis 3", false, kSizes + 8, 3.0f, DYNController::kShapeNone, 0, "recorded body of test body refused (capsule axis not 0, 1 or 2)"},
        {"capsule of axis -1", false, kSizes + 8, -1.0f, DYNController::kShapeNone, 0, "recorded body of test body refused (size below 0)"},
        {"negative radius", false, kSizes, -0.5f, DYNController::kShapeNone, 0, "recorded body of test body refused (size below 0)"},
        {"radius 0", false, kSizes, 0.0f, DYNController::kShapeNone, 0, "recorded body of test body refused (of no volume)"},
        {"mass 0", false, kMass, 0.0f, DYNController::kShapeCapsule, 0, "recorded mass of test body refused (not above 0)"},
        {"negative mass", false, kMass, -2.0f, DYNController::kShapeCapsule, 0, "recorded mass of test body refused (not above 0)"},
        {"geometry of negative size", true, kGeometrySizes, -1.0f, DYNController::kShapeComposite, 1,
         "recorded composite geometry of test body refused (size below 0)"},
        {"geometry capsule of axis 3", true, kGeometrySizes + 8, 3.0f, DYNController::kShapeComposite, 1,
         "recorded composite geometry of test body refused (capsule axis not 0, 1 or 2)"},
        {"geometry out of the world", true, kGeometryOffset, 1e9f, DYNController::kShapeComposite, 1,
         "recorded composite geometry of test body refused (offset out of the world)"},
    };
    const auto make = [](bool composite) {
        return [composite](DYNController& saved) {
            if (!composite)
                return void(saved.CreateCapsuleBody(0.5f, 1.0f, 1));
            saved.CreateCompositeBody();
            saved.AddCompositeBodyCapsuleGeometry(0.5f, 1.0f, 1, Vector3(1.0f, 0.0f, 0.0f));
            saved.AddCompositeBodyBoxGeometry(Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, 0.0f, 0.0f));
        };
    };
    for (const RecordCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        DYNController* loaded = LoadPatched(make(c.bComposite), c.iOffset, c.fValue);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetShapeKind(), c.iShape);
        EXPECT_EQ(loaded->GetCompositeGeometryCount(), c.iGeometries);
        EXPECT_EQ(loaded->GetMass(), 75.0f);
        EXPECT_EQ(LogRecorder::CountBeginningWith(std::string("Dynamics ") + c.pLine), 1u);
        ExpectStepsAsShaped(*loaded, c.iShape);
    }
}

// A record read from a file whose numbers are not finite: the size leaves the controller shapeless (a
// composite's geometries read past), a composite geometry is skipped, the body settings keep their defaults; each said, and what is built
// steps as any other body.
TEST_F(DYNInputCheckTest, RecordNumbersThatAreNotFiniteAreRefused)
{
    const RecordCase cases[] = {
        {"size", false, kSizes, kNotANumber, DYNController::kShapeNone, 0, "recorded body size not finite"},
        {"composite's size", true, kSizes + 4, kInf, DYNController::kShapeNone, 0, "recorded body size not finite"},
        {"mass", false, kMass, kInf, DYNController::kShapeSphere, 0, "recorded body settings not finite"},
        {"geometry offset", true, kGeometryOffset, -kInf, DYNController::kShapeComposite, 1, "recorded composite geometry not finite"},
        // Never used, so never refused.
        {"reserved floats", false, kReserved, kNotANumber, DYNController::kShapeSphere, 0, nullptr},
    };
    for (const RecordCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        DYNController* read = LoadPatched(
            [&c](DYNController& saved) {
                if (c.bComposite)
                {
                    saved.CreateCompositeBody();
                    saved.AddCompositeBodySphereGeometry(0.5f, Vector3(1.0f, 0.0f, 0.0f));
                    saved.AddCompositeBodyBoxGeometry(Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, 0.0f, 0.0f));
                }
                else
                    saved.CreateSphereBody(0.5f);
                saved.SetFriction(0.125f);
            },
            c.iOffset, c.fValue);
        ASSERT_NE(read, nullptr);
        DYNController& loaded = *read;
        EXPECT_EQ(loaded.GetShapeKind(), c.iShape);
        EXPECT_EQ(loaded.GetCompositeGeometryCount(), c.iGeometries);
        EXPECT_EQ(loaded.GetMass(), 75.0f);
        const bool settingsRefused = c.pLine && std::string(c.pLine) == "recorded body settings not finite";
        EXPECT_EQ(loaded.GetFriction(), settingsRefused ? 1.0f : 0.125f);
        EXPECT_EQ(Refusals(c.pLine ? c.pLine : ""), c.pLine ? 1u : 0u);
        if (c.bComposite)
        {
            EXPECT_EQ(loaded.FinalizeCompositeBody(), c.iShape == DYNController::kShapeComposite);
        }
        ExpectStepsAsShaped(loaded, c.iShape);
    }
}

// The pose a runaway body is put back to is the one it had when that step began: every number of its
// rotation, not a stale one among them.
TEST_F(DYNInputCheckTest, ABodyPutBackKeepsItsWholeRotation)
{
    pBody->SetAngularVelocity(Vector3(1.0f, 2.0f, 3.0f));
    Run(kCheckedFrame, 10);
    dReal before[4];
    std::copy(dBodyGetQuaternion(pBody->GetBody()), dBodyGetQuaternion(pBody->GetBody()) + 4, before);
    for (const dReal component : before)
        ASSERT_GT(std::fabs(component), 0.05);
    pBody->SetLinearVelocity(Vector3(kHuge, 0.0f, 0.0f));
    Run(kCheckedFrame, 1);
    EXPECT_EQ(LogRecorder::CountBeginningWith(kRestoredLine), 1u);
    const dReal* after = dBodyGetQuaternion(pBody->GetBody());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-6) << i;
}

// A guard box keeps a body inside it: one that lies out of the world, or holds no point at all, is
// refused as it comes, and the body stays in the world and goes on.
TEST_F(DYNInputCheckTest, AGuardBoxNeverTakesABodyOutOfTheWorld)
{
    struct Case
    {
        const char* pName;
        Vector3 oMin, oMax;
        const char* pFault;
    };
    const Case cases[] = {{"past the world", Vector3(1e9f, 1e9f, 1e9f), Vector3(2e9f, 2e9f, 2e9f), "too far out"},
                          {"before the world", Vector3(-2e9f, 0.0f, 0.0f), Vector3(-1e9f, 9.0f, 9.0f), "too far out"},
                          {"upside down", Vector3(5.0f, 5.0f, 5.0f), Vector3(-5.0f, -5.0f, -5.0f), "empty"}};
    pBody->EnableGuardBox(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder::Clear();
        pBody->SetGuardBox(c.oMin, c.oMax);
        Run(kCheckedFrame, 5);
        const dReal* position = dBodyGetPosition(pBody->GetBody());
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(position[i]), 1e4) << i;
        EXPECT_EQ(Refusals(std::string("guard box ") + c.pFault), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith(kRestoredLine), 0u);
    }

    // A record's box is refused the same way, and the box held before stays.
    DYNController& saved = NewBody(Vector3());
    saved.CreateSphereBody(0.5f);
    WriteFile("Records/dynamics", [&](File& file) { ASSERT_TRUE(saved.Save(file)); });
    const float far[] = {1e9f, 2e9f};
    for (size_t i = 0; i < 2; ++i)
        Files()["Records/dynamics"].replace(kGuardBoxMin + 12 * i, sizeof(float), reinterpret_cast<const char*>(&far[i]), sizeof(float));
    LogRecorder::Clear();
    DYNController& loaded = NewBody(Vector3(6.0f, 5.0f, 0.0f));
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/dynamics"));
    EXPECT_TRUE(loaded.Load(file, 52));
    loaded.EnableGuardBox(true);
    loaded.EnableDynamics(true);
    Run(kCheckedFrame, 5);
    ASSERT_NE(loaded.GetBody(), nullptr);
    EXPECT_LE(std::fabs(dBodyGetPosition(loaded.GetBody())[0]), 1e4);
    EXPECT_EQ(Refusals("recorded guard box too far out"), 1u);
}

struct RunawayCase
{
    const char* pName;
    std::function<void(DYNWorld&, DYNController&, DYNController&)> fnSet;
    // Said once for each body, however many frames meet it.
    const char* pLine = kRestoredLine;
    uint32 iBodies = 1;
};

// A joint from the body to the other one, with two of its settings at `kHuge`.
template <auto Create, auto SetFirst, auto SetSecond>
void HugeJoint(DYNWorld&, DYNController& body, DYNController& other)
{
    ASSERT_TRUE((body.*Create)(kCheckedJointKey, other.GetOwner()));
    (body.*SetFirst)(kCheckedJointKey, kHuge);
    (body.*SetSecond)(kCheckedJointKey, kHuge);
}

class DYNRunawayTest : public DYNInputCheckTest, public ::testing::WithParamInterface<RunawayCase>
{
};

// Finite settings past what a step can carry leave the library's numbers without a finite value, or
// the body so far out that the collision space cannot file it (the library would abort): the body
// goes back to where it was before that step and stops, with one line for the run of such steps, and
// neither the object nor what the scripts read of the body ever holds a number that is not finite.
// A placement that far out is refused as it comes.
TEST_P(DYNRunawayTest, ABodyLeftWithoutFiniteNumbersGoesBackAndStops)
{
    GetParam().fnSet(World(), *pBody, *pOther);
    for (int frame = 0; frame < 240; ++frame)
    {
        SCOPED_TRACE(frame);
        Run(kCheckedFrame, 1);
        for (const DYNController* body : {pBody, pOther})
        {
            ASSERT_TRUE(BodyIsFinite(*body));
            ASSERT_TRUE(IsFinite(PositionOf(*body)));
            ASSERT_TRUE(IsFinite(body->GetOwner()->GetTransform().QueryGlobalRotation()));
            ASSERT_TRUE(IsFinite(body->GetLinearVelocity()));
            ASSERT_TRUE(IsFinite(body->GetAngularVelocity()));
        }
    }
    EXPECT_EQ(LogRecorder::CountBeginningWith(GetParam().pLine), GetParam().iBodies);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DYNRunawayTest,
    ::testing::Values(RunawayCase{"LinearVelocity", [](DYNWorld&, DYNController& body, DYNController&) { body.SetLinearVelocity(Vector3(kHuge, 0.0f, 0.0f)); }},
                      RunawayCase{"Force", [](DYNWorld&, DYNController& body, DYNController&) { body.AddForce(Vector3(kHuge, kHuge, 0.0f)); }},
                      RunawayCase{"Gravity", [](DYNWorld& world, DYNController&, DYNController&) { world.SetGravity(Vector3(0.0f, -kHuge, 0.0f)); }, kRestoredLine, 2},
                      RunawayCase{"Hinge2Motor",
                                  HugeJoint<&DYNController::CreateHinge2Joint, &DYNController::SetHinge2JointAxis2MotorSpeedLimit,
                                            &DYNController::SetHinge2JointAxis2MotorAcceleration>,
                                  kRestoredLine, 2},
                      RunawayCase{"SliderLimit",
                                  HugeJoint<&DYNController::CreateSliderJoint, &DYNController::SetSliderJointAxisExtensionLimitMin,
                                            &DYNController::SetSliderJointAxisExtensionLimitMax>,
                                  kRestoredLine, 2},
                      RunawayCase{"FarPlacement",
                                  [](DYNWorld&, DYNController& body, DYNController&) {
                                      static_cast<Testing::TestDYNOwner*>(body.GetOwner())->Place(Vector3(0.0f, 1e12f, 0.0f));
                                  },
                                  "Dynamics input refused (body position too far out): the value held stays"}),
    [](const ::testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.pName); });
}
}
