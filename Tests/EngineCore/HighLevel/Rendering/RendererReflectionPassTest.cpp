#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "Tests/Support/RendererTestSupport.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace ReflectionPass
{
// A place the pass never puts its camera: still there after a frame, no image was drawn.
const Vector3 kUntouched(99.0f, 99.0f, 99.0f);

// Reflectors seen by the fixture's camera, drawn through the recording driver: which the pass takes,
// in which order, and where it puts its mirror camera.
class RendererReflectionPassTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
    }

    GFXRenderMap* NewRenderMap()
    {
        GFXRenderMap* map = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
        map->SetWidth(kSize);
        map->SetHeight(kSize);
        EXPECT_TRUE(map->CreateRenderTexture());
        return map;
    }

    // A reflector whose plane faces along `normal` through `position`, with a reflection map and,
    // when asked, a refraction map.
    Object* NewReflector(const Vector3& position, const Vector3& normal, bool refraction)
    {
        Object* object = New(Object::kTypeReflector);
        object->SetFlags(Object::kFlagVisible, true);
        // The plane's normal is minus the object's Z axis.
        const Vector3 z = -normal;
        const Vector3 x = std::fabs(z.y) > 0.5f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(z.z, 0.0f, -z.x);
        const Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
        Quaternion rotation;
        rotation.SetFromAxes(x, y, z);
        object->GetTransform().SetTranslation(position, kParentSpace);
        object->GetTransform().SetRotation(rotation, kParentSpace);
        object->GetTransform().SetScale(Vector3(5.0f, 5.0f, 1.0f));
        ObjectReflectorAttributes* reflector = object->GetReflectorAttributes();
        reflector->SetReflectionRenderMap(NewRenderMap());
        if (refraction)
            reflector->SetRefractionRenderMap(NewRenderMap());
        EXPECT_TRUE(pScene->AddObject(object));
        object->Update(true);
        return object;
    }

    RendererReflectionPass& Pass() { return pRenderer->GetReflectionPass(); }

    Vector3 MirrorPosition() { return Pass().GetMirrorCamera()->GetTransform().GetGlobalTranslation(); }

    void Untouch()
    {
        Pass().GetMirrorCamera()->GetTransform().SetTranslation(kUntouched, kGlobalSpace);
        Pass().GetMirrorCamera()->Update(true);
    }

    static void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    }
};

TEST_F(RendererReflectionPassTest, TheMirrorCameraIsTheCameraMirroredInThePlane)
{
    struct Case
    {
        const char* pName;
        Vector3 vNormal;
        float fDistance;
        Vector3 vPosition, vExpected;
        Vector3 aAxes[3], aExpected[3];
    };
    const float h = std::numbers::sqrt2_v<float> * 0.5f;
    const Case cases[] = {
        // Two above a floor, looking down at 45 degrees: two below, looking up as much, upright.
        {"floor", Vector3(0.0f, 1.0f, 0.0f), 0.0f, Vector3(3.0f, 2.0f, 1.0f), Vector3(3.0f, -2.0f, 1.0f),
         {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, h, -h), Vector3(0.0f, h, h)},
         {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, h, h), Vector3(0.0f, -h, h)}},
        // A wall at x = 2 facing -x, the camera looking at it from x = -1: across at x = 5, facing back.
        {"wall", Vector3(-1.0f, 0.0f, 0.0f), 2.0f, Vector3(-1.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f),
         {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f)},
         {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, -1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)}},
    };
    for (const Case& test : cases)
    {
        Vector3 position = test.vPosition;
        Vector3 axes[3] = {test.aAxes[0], test.aAxes[1], test.aAxes[2]};
        RendererReflectionPass::MirrorPlacement(test.vNormal, test.fDistance, position, axes);
        ExpectNear(position, test.vExpected, test.pName);
        for (uint32 a = 0; a < 3; ++a)
            ExpectNear(axes[a], test.aExpected[a], test.pName);
        // Still a right-handed frame.
        const Vector3& x = axes[0];
        const Vector3& y = axes[1];
        ExpectNear(Vector3(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x), axes[2], test.pName);
    }
}

TEST_F(RendererReflectionPassTest, AFrameDrawsFromTwoBelowAFloorTwoBelowTheCamera)
{
    pCamera->GetTransform().SetTranslation(Vector3(0.0f, 2.0f, 10.0f), kParentSpace);
    Object* floor = NewReflector(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), false);
    Untouch();
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(Pass().GetReflectors().GetCount(), 1u);
    EXPECT_EQ(Pass().GetReflectors()[0], floor);
    ExpectNear(MirrorPosition(), Vector3(0.0f, -2.0f, 10.0f), "mirror camera");
    // The camera looks down -z; mirrored in a floor it still does, upright.
    const Transform& mirror = Pass().GetMirrorCamera()->GetTransform();
    ExpectNear(mirror.GetGlobalZAxis(), Vector3(0.0f, 0.0f, 1.0f), "mirror z");
    ExpectNear(mirror.GetGlobalYAxis(), Vector3(0.0f, 1.0f, 0.0f), "mirror y");
    // Its settings follow the camera's, its far distance the reflector's, and it keeps no map.
    const ObjectCameraAttributes* attributes = Pass().GetMirrorCamera()->GetCameraAttributes();
    EXPECT_FLOAT_EQ(attributes->GetFieldOfView(), pCamera->GetCameraAttributes()->GetFieldOfView());
    EXPECT_FLOAT_EQ(attributes->GetFarDistance(), 1000.0f);
    EXPECT_EQ(attributes->GetRenderMap(), nullptr);

    // With a refraction map the camera ends where the real one is.
    floor->GetReflectorAttributes()->SetRefractionRenderMap(NewRenderMap());
    floor->GetReflectorAttributes()->fRefractionMaxDistance = 50.0f;
    ASSERT_TRUE(DrawFrame());
    ExpectNear(MirrorPosition(), Vector3(0.0f, 2.0f, 10.0f), "refraction camera");
    EXPECT_FLOAT_EQ(attributes->GetFarDistance(), 50.0f);
}

TEST_F(RendererReflectionPassTest, ReflectorsHiddenFadedOccludedOrSeenFromBehindDrawNothing)
{
    struct Case
    {
        const char* pName;
        std::function<void(Object* reflector, Object* parent)> fnPrepare;
        bool bGathered;
    };
    const Case cases[] = {
        {"hidden", [](Object* reflector, Object*) { reflector->SetFlags(Object::kFlagVisible, false); }, false},
        {"under a hidden parent",
         [](Object* reflector, Object* parent)
         {
             Attach(parent, reflector);
             parent->SetFlags(Object::kFlagVisible, false);
         },
         false},
        {"faded out", [](Object* reflector, Object*) { reflector->SetFlags(Object::kFlagDistanceClipping, true); }, false},
        {"out of the view", [](Object* reflector, Object*) { reflector->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 40.0f), kParentSpace); },
         false},
        // Found hidden by more readings in a row than the threshold allows.
        {"hidden by the camera's queries",
         [this](Object* reflector, Object*) { pCamera->GetCameraAttributes()->GetOcclusionData().oHiddenObjects.Add(reflector, 2); }, false},
        // Gathered, but the camera lies on its back side: neither map is drawn.
        {"seen from behind", [](Object* reflector, Object*) { reflector->GetTransform().SetTranslation(Vector3(0.0f, 3.0f, 0.0f), kParentSpace); },
         true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Object* reflector = NewReflector(Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), true);
        Object* parent = New();
        parent->SetFlags(Object::kFlagVisible, true);
        ASSERT_TRUE(pScene->AddObject(parent));
        test.fnPrepare(reflector, parent);
        reflector->Update(true);
        Untouch();
        ASSERT_TRUE(DrawFrame());
        EXPECT_EQ(Pass().GetReflectors().GetCount(), test.bGathered ? 1u : 0u);
        ExpectNear(MirrorPosition(), kUntouched, "no image drawn");
        pScene->RemoveObject(reflector, false);
        pScene->RemoveObject(parent, false);
        pCamera->GetCameraAttributes()->GetOcclusionData().oHiddenObjects.RemoveAll();
    }
    // The same reflector in plain view draws.
    NewReflector(Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), false);
    Untouch();
    ASSERT_TRUE(DrawFrame());
    ExpectNear(MirrorPosition(), Vector3(0.0f, -2.0f, 10.0f), "drawn");
}

TEST_F(RendererReflectionPassTest, TheOceansReflectorComesFirst)
{
    Object* mirror = NewReflector(Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), false);
    SceneOceanManager& ocean = pScene->GetOceanManager();
    ASSERT_TRUE(ocean.Create(4, 1.0f, 4.0f));
    Object* surface = ocean.GetReflector();
    ASSERT_NE(surface, nullptr);
    const ObjectReflectorAttributes* attributes = surface->GetReflectorAttributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->iReflectionClearColor, ocean.GetSettings().iSurfaceColor);
    EXPECT_EQ(attributes->iRefractionFogColor, ocean.GetSettings().iUnderwaterFogColor);
    EXPECT_NE(attributes->GetReflectionRenderMap(), nullptr);
    // Its own refraction map where the device runs programs, unless the frame buffer stands in.
    const GFXDeviceCaps& caps = pKernel->GetGFXDevice()->GetCaps();
    const bool programs = caps.bVertexPrograms && caps.bFragmentPrograms;
    EXPECT_EQ(attributes->GetRefractionRenderMap() != nullptr, programs);
    ocean.SetUseFramebufferAsRefractionMap(true);
    EXPECT_EQ(attributes->GetRefractionRenderMap(), nullptr);
    ocean.SetUseFramebufferAsRefractionMap(false);
    EXPECT_EQ(attributes->GetRefractionRenderMap() != nullptr, programs);

    // A step places it at the water level, facing the camera's side.
    ocean.GetSettings().fReflectorBias = 0.5f;
    ocean.Update(0.0f);
    Plane plane;
    attributes->ComputePlane(plane);
    EXPECT_NEAR(plane.b, 1.0f, 1e-5f);
    EXPECT_NEAR(plane.d, -0.5f, 1e-5f);

    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(Pass().GetReflectors().GetCount(), 2u);
    EXPECT_EQ(Pass().GetReflectors()[0], surface);
    EXPECT_EQ(Pass().GetReflectors()[1], mirror);
    ocean.Destroy(false);
    EXPECT_EQ(ocean.GetReflector(), nullptr);
}
}
}
