/*
 * Checks which objects a view enters in the shadow manager's three lists: casters, receivers and
 * shadow lights. Each test sets up shapes or lights, collects a view or draws whole frames, and
 * then looks in the lists. Casting and receiving are decided separately, from the material, the
 * mesh instance's options and opacity, and whether the shape is in view or occluded. The lists
 * also depend on the kind of view and on the manager's own switch, and they have to start empty
 * for each main view.
 */
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <functional>

namespace Quorin::EngineCore
{
namespace
{
class RendererShadowListsTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
        // The first of these flags lets a shape cast and the second lets it receive, as the cases
        // with only one of them show. This material is shared, so a case that needs other flags
        // makes its own.
        pShadowMaterial = NewMaterial();
        pShadowMaterial->SetFlags(GFXMaterial::kFlagBit13 | GFXMaterial::kFlagBit14, true);
    }

    RendererShadowManager& Shadows() { return pRenderer->GetShadowManager(); }

    // The lists of one view through the scene's camera, emptied first as a frame does.
    void Collect(bool mainView = true)
    {
        // Has to come before the collection, so that objects a test has just added or moved are
        // judged by where they are now.
        pScene->UpdateObjectTransforms();
        Shadows().ResetFrameLists(0.03f, 1000.0f, 700.0f);
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->ComputeVisibleSectors(pCamera);
        ASSERT_TRUE(pRenderer->CollectVisibleObjects(pCamera, mainView));
    }

    bool IsCaster(const Object* object)
    {
        const Array<RendererShadowManager::ShadowCaster>& casters = Shadows().GetCasters();
        return std::any_of(casters.begin(), casters.end(), [object](const RendererShadowManager::ShadowCaster& c) { return c.pObject == object; });
    }
    bool IsReceiver(const Object* object)
    {
        const Array<Object*>& receivers = Shadows().GetReceivers();
        return std::find(receivers.begin(), receivers.end(), object) != receivers.end();
    }
    bool IsShadowLight(const Object* object)
    {
        const Array<Object*>& lights = Shadows().GetLights();
        return std::find(lights.begin(), lights.end(), object) != lights.end();
    }

    // Hidden by the camera's earlier queries.
    void Occlude(Object* object)
    {
        // Enters a count one above the threshold in the camera's data, so the object counts as
        // hidden without any query being drawn. The entry and the switch both outlast the
        // collection, and the test has to undo them.
        pRenderer->SetHardwareOcclusionEnabled(true);
        pCamera->GetCameraAttributes()->GetOcclusionData().oHiddenObjects.Add(object, pRenderer->GetOcclusionManager().GetHiddenThreshold() + 1);
    }

    GFXMaterial* pShadowMaterial = nullptr;
};

TEST_F(RendererShadowListsTest, ShapesCastWhereverTheyAreAndReceiveOnlyWhereTheyAreSeen)
{
    struct Case
    {
        const char* pName;
        std::function<void(Object* shape, GFXMeshInstance* instance)> fnPrepare;
        bool bCaster;
        bool bReceiver;
    };
    // The camera is at z = 10 looking down -z, so z = 20 is 10 units behind it.
    const auto behind = [](Object* shape) { shape->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 20.0f), kParentSpace); };
    // A shape out of view or occluded can still throw a shadow into the picture, so it stays a
    // caster but is no receiver. Each of the two options takes away casting in its own situation
    // only: an occluded shape inside the frustum still casts with the option for shapes out of the
    // frustum. Opacity 0 rules out both roles, while 1 is already enough for both.
    const Case cases[] = {
        {"in view", [](Object*, GFXMeshInstance*) {}, true, true},
        {"behind the camera", [&](Object* shape, GFXMeshInstance*) { behind(shape); }, true, false},
        {"behind the camera, ignoring shadows out of the frustum",
         [&](Object* shape, GFXMeshInstance* instance)
         {
             behind(shape);
             instance->SetOptions(GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum);
         },
         false, false},
        {"in view, ignoring shadows out of the frustum",
         [](Object*, GFXMeshInstance* instance) { instance->SetOptions(GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum); }, true, true},
        {"occluded", [this](Object* shape, GFXMeshInstance*) { Occlude(shape); }, true, false},
        {"occluded, ignoring shadows when occluded",
         [this](Object* shape, GFXMeshInstance* instance)
         {
             Occlude(shape);
             instance->SetOptions(GFXMeshInstance::kOptionIgnoreShadowsWhenOccluded);
         },
         false, false},
        {"occluded, ignoring shadows out of the frustum only",
         [this](Object* shape, GFXMeshInstance* instance)
         {
             Occlude(shape);
             instance->SetOptions(GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum);
         },
         true, false},
        {"wholly transparent", [](Object*, GFXMeshInstance* instance) { instance->SetOpacity(0); }, false, false},
        {"barely opaque", [](Object*, GFXMeshInstance* instance) { instance->SetOpacity(1); }, true, true},
        {"hidden", [](Object* shape, GFXMeshInstance*) { shape->SetFlags(Object::kFlagVisible, false); }, false, false},
        {"a material that only casts",
         [this](Object*, GFXMeshInstance* instance)
         {
             // Replaces the material on this instance instead of changing the shared one, which
             // later cases still need with both flags.
             GFXMaterial* material = NewMaterial();
             material->SetFlags(GFXMaterial::kFlagBit13, true);
             instance->SetSubsetMaterial(0, material);
         },
         true, false},
        {"a material that only receives",
         [this](Object*, GFXMeshInstance* instance)
         {
             GFXMaterial* material = NewMaterial();
             material->SetFlags(GFXMaterial::kFlagBit14, true);
             instance->SetSubsetMaterial(0, material);
         },
         false, true},
        {"a material without shadows", [this](Object*, GFXMeshInstance* instance) { instance->SetSubsetMaterial(0, NewMaterial()); }, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // A new shape for each case, so options, opacity and materials set by one case do not
        // reach the next.
        Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f), pShadowMaterial);
        GFXMeshInstance* instance = shape->GetShapeAttributes()->GetMeshInstance();
        instance->SetLightMask(0x6);
        c.fnPrepare(shape, instance);
        Collect();
        EXPECT_EQ(IsCaster(shape), c.bCaster);
        EXPECT_EQ(IsReceiver(shape), c.bReceiver);
        if (c.bCaster)
        {
            // The first entry has to be this shape, since the earlier cases' shapes have been
            // removed from the scene. Its layer mask is the light mask given to the instance
            // above.
            const RendererShadowManager::ShadowCaster& caster = Shadows().GetCasters()[0];
            EXPECT_EQ(caster.iLayerMask, 0x6u);
            EXPECT_EQ(caster.iKind, RendererShadowManager::kCasterShape);
        }
        // Undoes Occlude() and takes the shape out; otherwise it would still be listed in the next
        // case and could take the first place among the casters.
        pCamera->GetCameraAttributes()->GetOcclusionData().oHiddenObjects.RemoveAll(false);
        pRenderer->SetHardwareOcclusionEnabled(false);
        pScene->RemoveObject(shape, false);
    }
}

TEST_F(RendererShadowListsTest, LightsThatCastAreListedOnlyInAMainViewWithShadowsOn)
{
    Quaternion down;
    down.SetEuler(1.5707964f, 0.0f, 0.0f);
    Object* sun = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 50.0f, 0.0f), 1.0f, down);
    Object* lamp = NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 1.0f, 0.0f), 5.0f);
    Object* plain = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 50.0f, 0.0f), 1.0f, down);
    // Reaches only from z = 39 to 41, far behind the camera, so it lights nothing in view and is
    // left out although it casts.
    Object* behind = NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 40.0f), 1.0f);
    // The flag is joined to those the light already has, because SetFlags is handed the whole
    // value. The light called plain is left without it, as the counterpart to the sun.
    for (Object* light : {sun, lamp, behind})
        light->GetLightAttributes()->SetFlags(light->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagCastsShadows);
    Object* box = NewBox(Vector3(0.0f, 0.0f, 0.0f), pShadowMaterial);

    Collect();
    EXPECT_TRUE(IsShadowLight(sun));
    EXPECT_TRUE(IsShadowLight(lamp));
    EXPECT_FALSE(IsShadowLight(plain));
    EXPECT_FALSE(IsShadowLight(behind));
    EXPECT_EQ(Shadows().GetLights().GetCount(), 2u);

    // A render map's view draws no shadows.
    Collect(false);
    EXPECT_EQ(Shadows().GetLights().GetCount(), 0u);
    EXPECT_EQ(Shadows().GetCasters().GetCount(), 0u);
    EXPECT_EQ(Shadows().GetReceivers().GetCount(), 0u);

    // Switched off, the manager lets its lists go and takes nothing more.
    Collect();
    // The lists were filled again just before, so finding them empty here, with no new collection,
    // shows that the switch itself empties them.
    Shadows().SetShadowsEnabled(false);
    EXPECT_EQ(Shadows().GetLights().GetCount(), 0u);
    EXPECT_EQ(Shadows().GetCasters().GetCount(), 0u);
    Collect();
    EXPECT_FALSE(IsShadowLight(sun));
    EXPECT_FALSE(IsCaster(box));
    EXPECT_FALSE(IsReceiver(box));
    Shadows().SetShadowsEnabled(true);
    // Switching on does not bring the old lists back; they fill with the next collection.
    Collect();
    EXPECT_TRUE(IsShadowLight(sun));
    EXPECT_TRUE(IsCaster(box));
    EXPECT_TRUE(IsReceiver(box));
}

TEST_F(RendererShadowListsTest, EachMainViewStartsFreshListsWithTheScenesLimits)
{
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 50.0f, 0.0f))
        ->GetLightAttributes()
        ->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | ObjectLightAttributes::kFlagCastsShadows);
    NewBox(Vector3(0.0f, 0.0f, 0.0f), pShadowMaterial);
    // Behind the camera, so it adds a caster but no receiver: two casters and one receiver are
    // expected.
    NewBox(Vector3(0.0f, 0.0f, 20.0f), pShadowMaterial);
    pScene->SetShadowCasterMinScreenSize(0.25f);
    pScene->SetDynamicShadowsMaxDistance(80.0f);
    pScene->SetDynamicShadowsFadeDistance(60.0f);
    for (uint32 frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        // Nothing is reset by the test here, so the frame has to empty the lists itself. If it did
        // not, the second frame would count 2 lights, 4 casters and 2 receivers.
        ASSERT_TRUE(DrawFrame());
        EXPECT_EQ(Shadows().GetLights().GetCount(), 1u);
        EXPECT_EQ(Shadows().GetCasters().GetCount(), 2u);
        EXPECT_EQ(Shadows().GetReceivers().GetCount(), 1u);
    }
    // Set on the scene before the frames, these values can reach the manager only through
    // DrawFrame(), as this test does not call ResetFrameLists() itself.
    EXPECT_FLOAT_EQ(Shadows().GetMinCasterScreenSize(), 0.25f);
    EXPECT_FLOAT_EQ(Shadows().GetMaxDistance(), 80.0f);
    EXPECT_FLOAT_EQ(Shadows().GetFadeDistance(), 60.0f);
}
}
}
