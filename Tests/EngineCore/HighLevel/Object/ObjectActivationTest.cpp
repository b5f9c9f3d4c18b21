/*
 * Checks when an object counts as active and how distance clipping fades it in and out. The
 * activation tests place objects around a camera with At and read what UpdateActivation returns;
 * the fade tests mostly feed distances straight to UpdateDistanceFade, and the last one shows that
 * UpdateActivation runs the same fade. Both depend on state kept from the call before: the active
 * flag picks the distance threshold, and the fade timer holds the direction and progress of a
 * fade.
 */
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::ObjectTest;

// A camera at the origin looking down -z with a square view, and objects placed around it.
class ObjectActivationTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        pCamera = New(Object::kTypeCamera);
        pCamera->Update(true);
        // The aspect of 1 makes the view square; the frustum cases at x = 23 and x = 40 below
        // depend on the width this gives.
        pCamera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
    }

    // Sets the active flag directly, without an activation update, so that a test chooses the
    // state its first UpdateActivation starts from. The distance mode needs this, as its threshold
    // depends on that state.
    Object* At(const Vector3& position, uint32 flags, bool active)
    {
        Object* object = New();
        Place(object, position);
        object->SetFlags(flags, true);
        object->SetRuntimeFlags(Object::kRuntimeActive, active);
        return object;
    }

    Object* pCamera = nullptr;
};

TEST_F(ObjectActivationTest, DistanceActivationIsStrictlyNearerThanTheThresholdOfTheCurrentState)
{
    struct Case
    {
        bool bWasActive;
        float fDistance;
        bool bActive;
    };
    // An inactive object wakes below 50 and an active one stays awake below 60, so at 55 each
    // keeps its state. The limits themselves count as too far: at 50 the inactive one stays off,
    // at 60 the active one turns off.
    const Case cases[] = {{false, 55.0f, false}, {true, 55.0f, true}, {true, 60.0f, false}, {true, 59.9f, true},
                          {false, 50.0f, false}, {false, 49.9f, true}, {true, 70.0f, false}, {false, 0.0f, true}};
    for (const Case& test : cases)
    {
        // The camera sits at the origin, so the x coordinate is the distance. The object need not
        // be in view, as the frustum flag is not set.
        Object* object = At(Vector3(test.fDistance, 0.0f, 0.0f), Object::kFlagDistanceActivation, test.bWasActive);
        object->SetActivationDistances(50.0f, 60.0f);
        EXPECT_EQ(object->UpdateActivation(0.1f, pCamera, true), test.bActive) << test.bWasActive << " at " << test.fDistance;
        // The result is stored in the object too, where the next update finds it as the current
        // state.
        EXPECT_EQ(object->IsActive(), test.bActive);
    }
}

TEST_F(ObjectActivationTest, EachModeDecidesWithTheOthers)
{
    constexpr uint32 kFrustum = Object::kFlagFrustumActivation;
    constexpr uint32 kZone = Object::kFlagZoneActivation;
    constexpr uint32 kDistance = Object::kFlagDistanceActivation;
    struct Case
    {
        const char* pName;
        Vector3 oPosition;
        uint32 iFlags;
        bool bInZone;
        bool bActive;
    };
    // Every mode whose flag is set has to agree, and with no flag set the object is active even
    // 5000 away. No distances are set here, so the defaults must wake an inactive object at 50 and
    // leave it asleep at 150. The frustum mode goes by the object's extent: at x = 23 it still
    // reaches into the view, at x = 40 it does not.
    const Case cases[] = {
        {"no mode, far behind", Vector3(0.0f, 0.0f, 5000.0f), 0, false, true},
        {"frustum, ahead", Vector3(0.0f, 0.0f, -50.0f), kFrustum, false, true},
        {"frustum, behind", Vector3(0.0f, 0.0f, 50.0f), kFrustum, false, false},
        {"frustum, beyond the far plane", Vector3(0.0f, 0.0f, -2000.0f), kFrustum, false, false},
        {"frustum, straddling the side", Vector3(23.0f, 0.0f, -50.0f), kFrustum, false, true},
        {"frustum, off to the side", Vector3(40.0f, 0.0f, -50.0f), kFrustum, false, false},
        {"zone, inside", Vector3(0.0f, 0.0f, 50.0f), kZone, true, true},
        {"zone, outside", Vector3(0.0f, 0.0f, 50.0f), kZone, false, false},
        {"zone and frustum, inside the zone behind", Vector3(0.0f, 0.0f, 50.0f), kZone | kFrustum, true, false},
        {"frustum and distance, ahead and near", Vector3(0.0f, 0.0f, -50.0f), kFrustum | kDistance, false, true},
        {"frustum and distance, ahead and far", Vector3(0.0f, 0.0f, -150.0f), kFrustum | kDistance, false, false},
        {"forced inactive", Vector3(0.0f, 0.0f, -50.0f), Object::kFlagForcedInactive, true, false},
        {"forced inactive with every mode", Vector3(0.0f, 0.0f, -50.0f), Object::kFlagForcedInactive | kFrustum | kZone | kDistance, true, false},
    };
    for (const Case& test : cases)
    {
        Object* object = At(test.oPosition, test.iFlags, false);
        EXPECT_EQ(object->UpdateActivation(0.1f, pCamera, test.bInZone), test.bActive) << test.pName;
    }
}

TEST_F(ObjectActivationTest, WithoutACameraEveryObjectNotForcedInactiveIsActive)
{
    // Too far away and behind where the other tests look, yet both modes need a camera to decide
    // anything, so neither can turn it off here.
    Object* far = At(Vector3(0.0f, 0.0f, 5000.0f), Object::kFlagDistanceActivation | Object::kFlagFrustumActivation, false);
    EXPECT_TRUE(far->UpdateActivation(0.1f, nullptr, false));
    far->SetForceInactive(true, false);
    EXPECT_FALSE(far->UpdateActivation(0.1f, nullptr, false));
    EXPECT_FALSE(far->IsActive());
}

// Clipping with in 100, out 125 and a fade of half a second, in frames of a tenth.
TEST_F(ObjectActivationTest, DistanceClippingFadesOverTime)
{
    struct Step
    {
        float fDistance;
        // Seconds into the fade, with the direction in the sign: positive while fading in,
        // negative while fading out.
        float fTimer;
        // Timer over fade time when fading in, so 0.1 of 0.5 gives 0.2; one minus that share when
        // fading out, so -0.1 gives 0.8.
        float fFactor;
    };
    // Each step goes on from the state the one before left, so the order of the rows matters. A
    // change of direction starts the new fade from its beginning: at 100 the timer jumps from -0.3
    // to 0.1 and the factor from 0.4 to 0.2.
    const Step steps[] = {
        // Placed between the distances from the start: it stays hidden.
        {110.0f, 0.0f, 0.0f},
        // Beyond the out distance the fade-out runs to its end.
        {130.0f, -0.1f, 0.8f},
        {130.0f, -0.2f, 0.6f},
        {130.0f, -0.3f, 0.4f},
        {130.0f, -0.4f, 0.2f},
        {130.0f, -0.5f, 0.0f},
        {130.0f, -0.5f, 0.0f},
        // Coming within the in distance fades in from nothing.
        {90.0f, 0.1f, 0.2f},
        {90.0f, 0.2f, 0.4f},
        // Between the two a fade under way goes on in its direction.
        {110.0f, 0.3f, 0.6f},
        {110.0f, 0.4f, 0.8f},
        {90.0f, 0.5f, 1.0f},
        {90.0f, 0.5f, 1.0f},
        {110.0f, 0.5f, 1.0f},
        {126.0f, -0.1f, 0.8f},
        {110.0f, -0.2f, 0.6f},
        {125.0f, -0.3f, 0.4f},
        {100.0f, 0.1f, 0.2f},
    };
    // The test sets neither distances nor a fade time, so it relies on a new object's defaults.
    Object* object = New();
    object->SetFlags(Object::kFlagDistanceClipping, true);
    for (const Step& step : steps)
    {
        object->UpdateDistanceFade(step.fDistance, 0.1f);
        EXPECT_NEAR(object->GetFadeTimer(), step.fTimer, 1e-5f) << step.fDistance;
        EXPECT_NEAR(object->GetVisibilityFactor(), step.fFactor, 1e-5f) << step.fDistance;
    }

    // Without the clipping bit nothing moves.
    object->SetFlags(Object::kFlagDistanceClipping, false);
    // With the bit set, 200 would start a fade-out and give 0.8; 0.2 is what the last step left.
    object->UpdateDistanceFade(200.0f, 0.1f);
    EXPECT_NEAR(object->GetVisibilityFactor(), 0.2f, 1e-5f);
}

TEST_F(ObjectActivationTest, WithoutAFadeTimeClippingSwitchesAtTheDistances)
{
    Object* object = New();
    object->SetFlags(Object::kFlagDistanceClipping, true);
    object->SetFadeTime(0.0f);
    // Pairs of distance and expected factor. Up to 100 the factor is 1, from 125 on it is 0, and
    // in between it keeps its last value: 110 gives 0 at the start, 1 after 100 and 0 again after
    // 125.
    const float steps[][2] = {{110.0f, 0.0f}, {100.0f, 1.0f}, {110.0f, 1.0f}, {125.0f, 0.0f}, {110.0f, 0.0f}, {50.0f, 1.0f}};
    for (const auto& step : steps)
    {
        object->UpdateDistanceFade(step[0], 0.1f);
        EXPECT_EQ(object->GetVisibilityFactor(), step[1]) << step[0];
    }
}

TEST_F(ObjectActivationTest, TheFadeRunsEvenForAnObjectForcedInactive)
{
    // At a distance of 90 the object is within the in distance, so each update of 0.1 s adds 0.2
    // to the factor: 0.2 after the first, 0.4 after the second.
    Object* object = At(Vector3(0.0f, 0.0f, -90.0f), Object::kFlagDistanceClipping | Object::kFlagForcedInactive, true);
    EXPECT_FALSE(object->UpdateActivation(0.1f, pCamera, true));
    EXPECT_NEAR(object->GetVisibilityFactor(), 0.2f, 1e-5f);
    // Clipping alone decides nothing about activation.
    object->SetForceInactive(false, false);
    EXPECT_TRUE(object->UpdateActivation(0.1f, pCamera, true));
    EXPECT_NEAR(object->GetVisibilityFactor(), 0.4f, 1e-5f);
}
}
}
