/*
 * Exercises a camera's settings, the matrices and frustum planes derived from them, its record
 * format, and the references it holds on maps. The fixture gives each test one camera object that
 * has already been updated once. Derived values follow a mark-then-rebuild path: setters raise
 * out-of-date flags, and UpdateProjection, called with an aspect and a rotation, rebuilds and
 * clears them, so a test calls it before reading a matrix, plane or factor. Record tests write a
 * file under one fixed name and load it with an explicit version number. Tests that create
 * resources keep their own reference and drop it last, so the counts show what the camera holds.
 */
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Testing::LogRecorder;
using Testing::ObjectTest;
using Testing::TestResource;

// In radians, about 22 degrees. The tests take its plain tangent as the slope from the view axis
// to the top edge, so it is half of the vertical opening: 44 degrees from edge to edge.
constexpr float kFieldOfView = 0.3839724f;
// Resource type of the render maps made here; the reference search further down expects the same
// number back.
constexpr uint32 kRenderMapType = 22;

class ObjectCameraAttributesTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        pObject = New(Object::kTypeCamera);
        pCamera = pObject->GetCameraAttributes();
        // Runs before each test body, so a test that never moves the camera can go straight to
        // UpdateProjection.
        pObject->Update(true);
    }

    // A camera section of the record version, holding what that version stores.
    void WriteRecord(uint32 version, float focusRangeMax)
    {
        // The conditions accumulate: version 18 leaves the section empty, 30 holds three floats
        // and a name, 37 adds eight floats and 52 the last one. Load takes values by position, so
        // a new field has to go at the place its version gave it.
        WriteFile("Records/camera", [&](File& file) {
            file.BeginWriteSection();
            if (version >= 19)
                file << 0.5f << 0.5f << 500.0f;
            if (version >= 27)
                file << String();
            // The first value comes back as the motion blur factor and the fourth as the upper end
            // of the focus range.
            if (version >= 36)
                file << 0.1f << 0.2f << 1.0f << focusRangeMax << 0.3f << 0.4f << 0.5f << 0.6f;
            // Read back as the velocity blur factor.
            if (version >= 39)
                file << 0.7f;
            file.EndWriteSection();
        });
    }

    Object* pObject = nullptr;
    // Belongs to pObject. It dangles once the object destroys its camera attributes, so nothing
    // may use it after that.
    ObjectCameraAttributes* pCamera = nullptr;
};

TEST_F(ObjectCameraAttributesTest, ANewCameraHasItsConstructionValues)
{
    // Built without an owning object, so the values come from the constructor alone and not from
    // the update in SetUp.
    const ObjectCameraAttributes camera;
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), kFieldOfView);
    EXPECT_FLOAT_EQ(camera.GetNearDistance(), 0.1f);
    EXPECT_FLOAT_EQ(camera.GetFarDistance(), 1000.0f);
    EXPECT_FLOAT_EQ(camera.fDepthBlurFocusRangeMax, 9999.0f);
    EXPECT_FLOAT_EQ(camera.fDistortionAmplitude, 0.01f);
    EXPECT_FLOAT_EQ(camera.fDistortionFrequency, 0.15f);
    // Both flags start raised, which makes the first UpdateProjection build everything.
    EXPECT_EQ(camera.GetFlags(), ObjectCameraAttributes::kFlagProjectionOutOfDate | ObjectCameraAttributes::kFlagViewProjectionOutOfDate);
    // These two are placeholders until a projection is built; the next test sees them replaced by
    // values derived from the field of view.
    EXPECT_FLOAT_EQ(camera.GetViewWidthFactor(), 2.0f);
    EXPECT_FLOAT_EQ(camera.GetScreenSizeFactor(), 2.0f);
    for (const Plane& plane : camera.GetFrustum().aPlanes)
        EXPECT_EQ(plane.b, 1.0f);
    EXPECT_EQ(camera.bDistortionMeshEnabled, 1);
    EXPECT_EQ(camera.GetRenderMap(), nullptr);
}

TEST_F(ObjectCameraAttributesTest, TheProjectionMatchesHandComputedValues)
{
    const float cotangent = 1.0f / std::tan(kFieldOfView);
    pCamera->UpdateProjection(2.0f, 0);
    const Matrix44& p = pCamera->GetProjectionMatrix();
    // The aspect multiplies the horizontal scale, so it counts height over width: with 2 the view
    // is half as wide as it is high.
    EXPECT_NEAR(p.m[0], 2.0f * cotangent, 1e-4f);
    EXPECT_NEAR(p.m[5], cotangent, 1e-4f);
    // Depth runs from -1 to 1 between near 0.1 and far 1000. The terms are -(far + near) / (far -
    // near) and -2 * far * near / (far - near), which gives -1000.1 / 999.9 here and -200 / 999.9
    // in m[14].
    EXPECT_NEAR(p.m[10], -1000.1f / 999.9f, 1e-5f);
    // With -1 here and 0 in m[15], w becomes the distance down -z, which is what the perspective
    // division needs.
    EXPECT_NEAR(p.m[11], -1.0f, 1e-6f);
    EXPECT_NEAR(p.m[14], -200.0f / 999.9f, 1e-5f);
    EXPECT_EQ(p.m[15], 0.0f);
    // The far projection reaches twice as far.
    const Matrix44& far = pCamera->GetFarProjectionMatrix();
    // The same formulas with far at 2000 and near still at 0.1: 2 * 2000 * 0.1 gives the 400 in
    // m[14].
    EXPECT_NEAR(far.m[10], -2000.1f / 1999.9f, 1e-5f);
    EXPECT_NEAR(far.m[14], -400.0f / 1999.9f, 1e-5f);
    EXPECT_EQ(pCamera->GetFlags(), 0u);
    EXPECT_NEAR(pCamera->GetViewWidthFactor(), 2.0f * std::tan(kFieldOfView), 1e-6f);
    EXPECT_NEAR(pCamera->GetScreenSizeFactor(), 0.5f * cotangent, 1e-5f);

    // The aspect ratio scale widens the view.
    pCamera->SetAspectRatioScale(0.5f);
    // The aspect passed in is still 2, so the changed scale has to cause the rebuild. 2 * 0.5 is
    // 1, which leaves the bare cotangent in m[0].
    pCamera->UpdateProjection(2.0f, 0);
    EXPECT_NEAR(pCamera->GetProjectionMatrix().m[0], cotangent, 1e-4f);
}

TEST_F(ObjectCameraAttributesTest, AQuarterTurnedScreenInvertsTheAspectBeforeTurningTheProjection)
{
    const float cotangent = 1.0f / std::tan(kFieldOfView);
    struct Case
    {
        int16 iRotation;
        float aAbsolute[4];  // |m0|, |m1|, |m4|, |m5|
    };
    // At a quarter turn the aspect 2 is first inverted to 0.5, giving scales of 0.5 * cotangent
    // and cotangent. The turn then moves them off the diagonal, into m[1] and m[4]. A half turn
    // keeps them in place and changes only signs.
    const Case cases[] = {{0, {2.0f * cotangent, 0.0f, 0.0f, cotangent}},
                          {180, {2.0f * cotangent, 0.0f, 0.0f, cotangent}},
                          {90, {0.0f, 0.5f * cotangent, cotangent, 0.0f}},
                          {-90, {0.0f, 0.5f * cotangent, cotangent, 0.0f}}};
    for (const Case& test : cases)
    {
        // The aspect is 2 in every pass, so a different rotation alone must be enough to rebuild
        // the projection.
        pCamera->UpdateProjection(2.0f, test.iRotation);
        const Matrix44& p = pCamera->GetProjectionMatrix();
        // The signs depend on the direction of the turn, so the table holds magnitudes; the check
        // after the loop covers the sign for 180 degrees.
        const float actual[4] = {std::fabs(p.m[0]), std::fabs(p.m[1]), std::fabs(p.m[4]), std::fabs(p.m[5])};
        for (uint32 i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], test.aAbsolute[i], 1e-4f) << test.iRotation << " element " << i;
    }
    pCamera->UpdateProjection(2.0f, 180);
    EXPECT_NEAR(pCamera->GetProjectionMatrix().m[0], -2.0f * cotangent, 1e-4f);
}

TEST_F(ObjectCameraAttributesTest, NothingIsRebuiltUntilSomethingChanged)
{
    pCamera->UpdateProjection(1.5f, 0);
    // Copied by value, since the camera's own matrices may be written again before the comparison.
    const Matrix44 projection = pCamera->GetProjectionMatrix();
    const Matrix44 view = pCamera->GetViewMatrix();
    pCamera->UpdateProjection(1.5f, 0);
    EXPECT_EQ(pCamera->GetFlags(), 0u);
    // Updating an object that has not moved must not mark the view as out of date, even when the
    // update is forced.
    pObject->Update(true);
    EXPECT_EQ(pCamera->GetFlags(), 0u);
    for (uint32 i = 0; i < 16; ++i)
    {
        // Exact equality on purpose: the numbers must be the very same ones, not a recomputation
        // that lands close to them.
        EXPECT_EQ(pCamera->GetProjectionMatrix().m[i], projection.m[i]);
        EXPECT_EQ(pCamera->GetViewMatrix().m[i], view.m[i]);
    }
    // A changed setting marks the projection; the next update rebuilds it.
    pCamera->SetFieldOfView(0.5f);
    // Only the projection flag goes up; the flag for the combined matrix stays down until the
    // rebuild deals with both.
    EXPECT_EQ(pCamera->GetFlags(), ObjectCameraAttributes::kFlagProjectionOutOfDate);
    pCamera->UpdateProjection(1.5f, 0);
    EXPECT_EQ(pCamera->GetFlags(), 0u);
    EXPECT_NEAR(pCamera->GetProjectionMatrix().m[5], 1.0f / std::tan(0.5f), 1e-5f);
    // An aspect within a millionth is the same aspect.
    pCamera->UpdateProjection(1.5f + 1e-7f, 0);
    EXPECT_NEAR(pCamera->GetProjectionMatrix().m[0], 1.5f / std::tan(0.5f), 1e-5f);
}

TEST_F(ObjectCameraAttributesTest, TheViewIsTheInversePlacement)
{
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.2f);
    pObject->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    pObject->GetTransform().SetRotation(turn, kParentSpace);
    // The new placement goes through the object's update first and the projection follows, so the
    // combined matrices read below belong to the moved camera.
    pObject->Update(false);
    pCamera->UpdateProjection(1.0f, 0);

    const Matrix44& view = pCamera->GetViewMatrix();
    // The camera's own position must land on the view's origin, whatever the rotation.
    ExpectNear(view.TransformPoint(Vector3(1.0f, 2.0f, 3.0f)), Vector3(0.0f, 0.0f, 0.0f));
    // What lies ahead of the camera lies down -z of the view.
    const Vector3 ahead = Vector3(1.0f, 2.0f, 3.0f) - pObject->GetTransform().GetGlobalZAxis() * 5.0f;
    ExpectNear(view.TransformPoint(ahead), Vector3(0.0f, 0.0f, -5.0f), 1e-4f);
    ExpectNear(pCamera->GetInverseViewMatrix().TransformPoint(Vector3(0.0f, 0.0f, -5.0f)), ahead, 1e-4f);

    Matrix44 product;
    product.Multiply(pCamera->GetViewProjectionMatrix(), pCamera->GetInverseViewProjectionMatrix());
    // A matrix times its inverse is the identity. Indices 0, 5, 10 and 15 form the diagonal, which
    // is what i % 5 == 0 picks out. The tolerance is wider because rounding from the inverse and
    // the product adds up.
    for (uint32 i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-3f) << i;
}

TEST_F(ObjectCameraAttributesTest, TheFrustumBoundsTheViewAndMarginsWidenIt)
{
    pCamera->UpdateProjection(1.0f, 0);
    const float slope = std::tan(kFieldOfView);
    struct Case
    {
        uint32 iPlane;
        Vector3 oInside;
        Vector3 oOutside;
    };
    // The camera sits unturned at the origin, so these points can be read as view coordinates. The
    // slope is about 0.404, which puts the side planes 4.04 from the axis at depth 10; the pairs
    // straddle that at 4.00 and 4.08. The near and far pairs straddle 0.1 and 1000 in the same
    // way.
    const Case cases[] = {
        {Frustum::kPlaneNear, Vector3(0.0f, 0.0f, -0.11f), Vector3(0.0f, 0.0f, -0.09f)},
        {Frustum::kPlaneFar, Vector3(0.0f, 0.0f, -999.0f), Vector3(0.0f, 0.0f, -1001.0f)},
        {Frustum::kPlaneRight, Vector3(9.9f * slope, 0.0f, -10.0f), Vector3(10.1f * slope, 0.0f, -10.0f)},
        {Frustum::kPlaneLeft, Vector3(-9.9f * slope, 0.0f, -10.0f), Vector3(-10.1f * slope, 0.0f, -10.0f)},
        {Frustum::kPlaneTop, Vector3(0.0f, 9.9f * slope, -10.0f), Vector3(0.0f, 10.1f * slope, -10.0f)},
        {Frustum::kPlaneBottom, Vector3(0.0f, -9.9f * slope, -10.0f), Vector3(0.0f, -10.1f * slope, -10.0f)},
    };
    for (const Case& test : cases)
    {
        const Plane& plane = pCamera->GetFrustum().aPlanes[test.iPlane];
        // A positive distance means the inner side, for each of the six planes.
        EXPECT_GT(plane.GetDistance(test.oInside), 0.0f) << test.iPlane;
        EXPECT_LT(plane.GetDistance(test.oOutside), 0.0f) << test.iPlane;
    }

    const float before[4] = {pCamera->GetFrustum().aPlanes[Frustum::kPlaneLeft].d, pCamera->GetFrustum().aPlanes[Frustum::kPlaneRight].d,
                             pCamera->GetFrustum().aPlanes[Frustum::kPlaneTop].d, pCamera->GetFrustum().aPlanes[Frustum::kPlaneBottom].d};
    // The order is left, right, top, bottom. A margin is added to the plane's d, and as the inside
    // is positive, that pushes the plane outward by the same amount.
    pCamera->SetFrustumMargins(1.0f, 2.0f, 3.0f, 0.0f);
    // The next call repeats the aspect and rotation of the first one, so those give no reason for
    // a rebuild; the settings written here have to mark the projection.
    pCamera->SetNearDistance(0.1f);
    pCamera->UpdateProjection(1.0f, 0);
    EXPECT_NEAR(pCamera->GetFrustum().aPlanes[Frustum::kPlaneLeft].d, before[0] + 1.0f, 1e-5f);
    EXPECT_NEAR(pCamera->GetFrustum().aPlanes[Frustum::kPlaneRight].d, before[1] + 2.0f, 1e-5f);
    EXPECT_NEAR(pCamera->GetFrustum().aPlanes[Frustum::kPlaneTop].d, before[2] + 3.0f, 1e-5f);
    EXPECT_NEAR(pCamera->GetFrustum().aPlanes[Frustum::kPlaneBottom].d, before[3], 1e-5f);
}

TEST_F(ObjectCameraAttributesTest, ScreenSizeIsTheBoxsAngularShareClampedToOne)
{
    pCamera->UpdateProjection(1.0f, 0);
    const float factor = 1.0f / (2.0f * std::tan(kFieldOfView));
    // The box is centred on the camera, so its distance is 0. The result is defined as 0 there
    // instead of a division by zero.
    EXPECT_EQ(pCamera->ComputeScreenSize(Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f))), 0.0f);
    // The size is the box diagonal over the distance to its centre, times the factor: sqrt(12) /
    // 20 is 0.173, times 1.238 gives about 0.214.
    EXPECT_NEAR(pCamera->ComputeScreenSize(Box(Vector3(-1.0f, -1.0f, -21.0f), Vector3(1.0f, 1.0f, -19.0f))),
                std::sqrt(12.0f) / 20.0f * factor, 1e-5f);
    // The diagonal is sqrt(816), about 28.6, at distance 10. That would give about 3.5, so the
    // clamp sets in.
    EXPECT_EQ(pCamera->ComputeScreenSize(Box(Vector3(-10.0f, -10.0f, -12.0f), Vector3(10.0f, 10.0f, -8.0f))), 1.0f);
    Box box;
    // A camera has no extent of its own, yet the call succeeds with a zero box.
    EXPECT_TRUE(pCamera->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
}

TEST_F(ObjectCameraAttributesTest, RecordsOfEachVersionReadWhatTheyHold)
{
    struct Case
    {
        uint32 iVersion;
        float fFieldOfView, fMotionBlur, fFocusRangeMax, fVelocityBlur;
    };
    // A field newer than the record keeps its construction value: 18 changes nothing, 30 brings
    // the field of view, 37 the motion blur and focus range, 52 the velocity blur as well.
    const Case cases[] = {{18, kFieldOfView, 0.0f, 9999.0f, 0.0f},
                          {30, 0.5f, 0.0f, 9999.0f, 0.0f},
                          {37, 0.5f, 0.1f, 20.0f, 0.0f},
                          {52, 0.5f, 0.1f, 20.0f, 0.7f}};
    for (const Case& test : cases)
    {
        WriteRecord(test.iVersion, 20.0f);
        // A new camera for each version, so no value can linger from the record before.
        ObjectCameraAttributes camera;
        File file;
        ASSERT_TRUE(file.OpenForLoad("Records/camera"));
        EXPECT_TRUE(camera.Load(file, test.iVersion));
        EXPECT_FLOAT_EQ(camera.GetFieldOfView(), test.fFieldOfView) << test.iVersion;
        EXPECT_FLOAT_EQ(camera.fMotionBlurFactor, test.fMotionBlur) << test.iVersion;
        EXPECT_FLOAT_EQ(camera.fDepthBlurFocusRangeMax, test.fFocusRangeMax) << test.iVersion;
        EXPECT_FLOAT_EQ(camera.fVelocityBlurFactor, test.fVelocityBlur) << test.iVersion;
        // Load must ask for no more than its version holds, or it would run past the end of the
        // shorter records.
        EXPECT_FALSE(file.HasReadPastEnd());
    }

    // A focus range maximum above 9999 is cut to 9999 on loading, and the load still succeeds.
    WriteRecord(52, 20000.0f);
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/camera"));
    EXPECT_TRUE(pCamera->Load(file, 52));
    EXPECT_FLOAT_EQ(pCamera->fDepthBlurFocusRangeMax, 9999.0f);
}

TEST_F(ObjectCameraAttributesTest, ARenderMapThatCannotBeLoadedIsWarnedAbout)
{
    WriteFile("Records/camera", [](File& file) {
        file.BeginWriteSection();
        file << 0.5f << 0.5f << 500.0f << String("Mirror");
        file.EndWriteSection();
    });
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/camera"));
    LogRecorder log;
    // Version 30 ends with the map's name, matching the record above. A missing map costs a
    // warning and leaves the pointer null, but does not fail the load.
    EXPECT_TRUE(pCamera->Load(file, 30));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load render map : 'Mirror'"), 1u);
    EXPECT_EQ(pCamera->GetRenderMap(), nullptr);
}

TEST_F(ObjectCameraAttributesTest, ASavedCameraReadsBackTheSame)
{
    TestResource* map = TestResource::New(kRenderMapType, "Mirror");
    pCamera->SetRenderMap(map);
    pCamera->SetFieldOfView(0.7f);
    pCamera->fDepthBlurFocusRangeMax = 40.0f;
    pCamera->fVelocityBlurFactor = 0.25f;
    pCamera->fDistortionTiling = 3.0f;
    WriteFile("Records/camera", [&](File& file) { EXPECT_TRUE(pCamera->Save(file)); });

    // The render map is written by name.
    const std::string& bytes = Testing::GameFiles::Files()["Records/camera"];
    EXPECT_NE(bytes.find("Mirror"), std::string::npos);
    // 4 bytes for the section, 12 for three floats, 4 plus the six letters for the name, and 36
    // for nine floats: 62 in all. A field added to Save changes this sum.
    EXPECT_EQ(bytes.size(), 4u + 3u * 4u + 4u + 6u + 9u * 4u);
    ObjectCameraAttributes copy;
    File file;
    ASSERT_TRUE(file.OpenForLoad("Records/camera"));
    LogRecorder log;
    EXPECT_TRUE(copy.Load(file, 52));
    EXPECT_FLOAT_EQ(copy.GetFieldOfView(), 0.7f);
    EXPECT_FLOAT_EQ(copy.fDepthBlurFocusRangeMax, 40.0f);
    EXPECT_FLOAT_EQ(copy.fVelocityBlurFactor, 0.25f);
    EXPECT_FLOAT_EQ(copy.fDistortionTiling, 3.0f);
    // Load has consumed the record to its last byte, so Save and Load agree on the layout.
    EXPECT_EQ(file.GetCursor(), file.GetDataSize());

    pCamera->SetRenderMap(nullptr);
    // The one reference left is the test's own. The loaded copy is still alive here, so it holds
    // none on this map.
    EXPECT_EQ(map->GetReferenceCount(), 1u);
    map->Release();
}

TEST_F(ObjectCameraAttributesTest, ACopyLeavesOutTheAspectScaleAndTheDistortionMap)
{
    TestResource* map = TestResource::New(kRenderMapType, "Mirror");
    TestResource* texture = TestResource::New(1, "Ripples");
    Object* source = New(Object::kTypeCamera);
    ObjectCameraAttributes* other = source->GetCameraAttributes();
    other->SetFieldOfView(0.9f);
    other->SetAspectRatioScale(3.0f);
    other->SetRenderMap(map);
    other->SetDistortionTexture(texture);
    other->fMotionBlurFactor = 0.4f;
    other->aDistortionMapUVScale[1] = 7.0f;

    EXPECT_TRUE(pCamera->Copy(source));
    EXPECT_FLOAT_EQ(pCamera->GetFieldOfView(), 0.9f);
    EXPECT_FLOAT_EQ(pCamera->GetAspectRatioScale(), 1.0f);
    EXPECT_EQ(pCamera->GetRenderMap(), map);
    EXPECT_EQ(pCamera->GetDistortionMap(), nullptr);
    EXPECT_FLOAT_EQ(pCamera->fMotionBlurFactor, 0.4f);
    EXPECT_FLOAT_EQ(pCamera->aDistortionMapUVScale[1], 7.0f);
    // One reference each for the test, the source camera and the copy.
    EXPECT_EQ(map->GetReferenceCount(), 3u);
    // An object without a camera is accepted as a source and changes nothing: the search below
    // still finds the render map.
    EXPECT_TRUE(pCamera->Copy(New()));

    // The render map is the one resource a camera reports.
    Array<ResourceRef> refs;
    EXPECT_TRUE(pCamera->SearchReferencedResources(ResourceKind::kAny, refs, false, false));
    // The type matches, but the map is already listed, so nothing is added and the result is
    // false.
    EXPECT_FALSE(pCamera->SearchReferencedResources(kRenderMapType, refs, false, false));
    EXPECT_FALSE(pCamera->SearchReferencedResources(1, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].iType, kRenderMapType);
    EXPECT_STREQ(refs[0].sName.GetBuffer(), "Mirror");

    // Both cameras let go before the test gives up its own references.
    pCamera->SetRenderMap(nullptr);
    other->SetRenderMap(nullptr);
    other->SetDistortionTexture(nullptr);
    EXPECT_EQ(other->GetDistortionMapKind(), ObjectCameraAttributes::kDistortionMapNone);
    map->Release();
    texture->Release();
}

TEST_F(ObjectCameraAttributesTest, ATextureAndAPixelMapTakeTheDistortionSlotInTurn)
{
    TestResource* texture = TestResource::New(1, "Ripples");
    TestResource* pixels = TestResource::New(20, "Waves");
    pCamera->SetDistortionTexture(texture);
    EXPECT_EQ(pCamera->GetDistortionMapKind(), ObjectCameraAttributes::kDistortionMapTexture);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    // Setting the same texture again must neither add a reference nor drop the one held.
    pCamera->SetDistortionTexture(texture);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    // The two kinds share one slot, so the pixel map pushes the texture out and the camera's
    // reference on it is returned.
    pCamera->SetDistortionPixelMap(pixels);
    EXPECT_EQ(pCamera->GetDistortionMapKind(), ObjectCameraAttributes::kDistortionMapPixelMap);
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(pixels->GetReferenceCount(), 2u);
    // Destroying the camera gives its references back.
    pObject->DestroyAttributes(Object::kTypeCamera, false);
    EXPECT_EQ(pixels->GetReferenceCount(), 1u);
    texture->Release();
    pixels->Release();
}

// Records the occlusion queries the camera hands back to the device.
struct RecordingDevice : ObjectCameraAttributes::Device
{
    void DestroyOcclusionQuery(uint32 id) override { aDestroyed.push_back(id); }
    std::vector<uint32> aDestroyed;
};

TEST_F(ObjectCameraAttributesTest, ClearingTheOcclusionDataGivesTheQueriesBack)
{
    RecordingDevice device;
    // The device is shared by all cameras, not held per camera, so it must be taken out again
    // before this local one goes out of scope.
    ObjectCameraAttributes::SetDevice(&device);
    ObjectCameraAttributes::OcclusionData& data = pCamera->GetOcclusionData();
    data.aQueryPool.Add(4);
    data.aQueryPool.Add(9);
    data.aCandidates.Add(pObject);
    data.oHiddenObjects.Add(pObject, 2);
    // Query 9 is in the pool and also issued for an object. It must be destroyed once only, so the
    // pool alone decides what is given back.
    data.oIssuedQueries.Add(pObject, 9);
    data.bPending = 1;
    data.iResumeIndex = 12;
    pCamera->ClearOcclusionData();
    EXPECT_EQ(device.aDestroyed, (std::vector<uint32>{4, 9}));
    EXPECT_EQ(data.aQueryPool.GetCount(), 0u);
    EXPECT_EQ(data.aCandidates.GetCount(), 0u);
    EXPECT_EQ(data.oHiddenObjects.GetCount(), 0u);
    EXPECT_EQ(data.oIssuedQueries.GetCount(), 0u);
    EXPECT_EQ(data.bPending, 0);
    EXPECT_EQ(data.iResumeIndex, 0u);
    ObjectCameraAttributes::SetDevice(nullptr);
}
}
}
