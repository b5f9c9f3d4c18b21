/*
 * Checks which shapes, lights, projectors and effects the renderer gathers for a view, in what
 * order, and which lights and projectors it then hands to the device for one object or box. Each
 * test places objects in the scene, runs Collect and reads the renderer's lists. The hand-over
 * tests go on to call the renderer's Add functions, which depend on what that collection found,
 * and compare the results with what is expected. Tests that loop over cases share one scene, so
 * objects added for a case are removed before the next.
 */
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;

// Supplies an open device, a collection pass that stands for a main view, and counters for what
// the device was handed. The renderer's lists describe the latest Collect, so a test has to
// collect again after changing the scene.
class RendererVisibilityTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
    }

    // Looks the object up by address in the shape list of the latest collection, so the answer
    // does not follow later changes to the object.
    bool IsDrawn(const Object* object) const
    {
        const Array<Object*>& shapes = pRenderer->GetVisibleShapes();
        return std::find(shapes.begin(), shapes.end(), object) != shapes.end();
    }

    // The lists of a main view through the scene's camera, with the view state the test sets.
    void Collect(bool reflection = false, bool refraction = false)
    {
        // The order matters: transforms are refreshed first, so that places and links set since
        // the last pass count, then the camera is set up, and the visible sectors are worked out
        // before objects are collected.
        pScene->UpdateObjectTransforms();
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->SetReflectionView(reflection);
        pRenderer->SetRefractionView(refraction);
        pRenderer->ComputeVisibleSectors(pCamera);
        ASSERT_TRUE(pRenderer->CollectVisibleObjects(pCamera, true));
        // The view states live in the renderer and are not arguments of the collection. Clearing
        // them keeps the calls a test makes afterwards from running as part of a reflection or
        // refraction view.
        pRenderer->SetReflectionView(false);
        pRenderer->SetRefractionView(false);
    }

    // A visible projector at `position` looking down -z with a texture map, of full opacity.
    Object* NewProjector(const Vector3& position, uint32 flags = 0)
    {
        Object* object = New(Object::kTypeProjector);
        ObjectProjectorAttributes* projector = object->GetProjectorAttributes();
        projector->SetTextureMap(Temporary<GFXTexture>(GFXTexture::kResourceType));
        projector->SetFlags(flags);
        projector->SetColor(0xFFFFFFFF);
        object->GetTransform().SetTranslation(position, kParentSpace);
        object->SetFlags(Object::kFlagVisible, true);
        // A fatal assertion can only be used in a function that returns void, so this helper,
        // which returns the object, has to use the kind that carries on.
        EXPECT_TRUE(pScene->AddObject(object));
        return object;
    }

    // What the device was handed since its lists were last emptied, which this empties.
    uint32 TakeDeviceLights() const
    {
        GFXDevice::InputDatas& inputs = pKernel->GetGFXDevice()->EditInputDatas();
        uint32 count = 0;
        // The device spreads its lights over several lists, so the count is their sum. Projectors,
        // below, sit in a single list.
        for (auto& list : inputs.aLights)
        {
            count += list.GetCount();
            list.RemoveAll(false, false);
        }
        return count;
    }
    uint32 TakeDeviceProjectors() const
    {
        GFXDevice::InputDatas& inputs = pKernel->GetGFXDevice()->EditInputDatas();
        const uint32 count = inputs.aProjectors.GetCount();
        inputs.aProjectors.RemoveAll(false, false);
        return count;
    }
};

TEST_F(RendererVisibilityTest, ShapesNeedTheirChainShownTheirModelEnabledAndTheFrustum)
{
    struct Case
    {
        const char* pName;
        // Runs when both objects are already in the scene and before the collection. The parent is
        // visible but has no tie to the shape until the case attaches it.
        std::function<void(Object* shape, Object* parent)> fnPrepare;
        bool bDrawn;
    };
    // The camera stands at (0, 0, 10) and looks down -z, and the shape starts at the origin, ten
    // units ahead. At z = 20 it is ten units behind the camera; at x = 40 it lies about 76 degrees
    // off the view axis, since 40 / 10 is the tangent of that angle.
    const Case cases[] = {
        {"in front", [](Object*, Object*) {}, true},
        {"behind the camera", [](Object* shape, Object*) { shape->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 20.0f), kParentSpace); }, false},
        {"far to the side", [](Object* shape, Object*) { shape->GetTransform().SetTranslation(Vector3(40.0f, 0.0f, 0.0f), kParentSpace); }, false},
        {"hidden", [](Object* shape, Object*) { shape->SetFlags(Object::kFlagVisible, false); }, false},
        // Whether the scene runs it is the scene's business: a shown object that does not run is drawn.
        {"not running", [](Object* shape, Object*) { shape->SetRuntimeFlags(Object::kRuntimeActive, false); }, true},
        {"linked to a shown parent", [](Object* shape, Object* parent) { Attach(parent, shape); }, true},
        {"linked to a hidden parent",
         [](Object* shape, Object* parent)
         {
             Attach(parent, shape);
             parent->SetFlags(Object::kFlagVisible, false);
         },
         false},
        {"under a hidden parent without the link",
         [](Object* shape, Object* parent)
         {
             Attach(parent, shape);
             // The shape stays attached, but without this flag the walk up the chain ends at the
             // shape itself, so the hidden parent is not consulted.
             shape->SetFlags(Object::kFlagHasParent, false);
             parent->SetFlags(Object::kFlagVisible, false);
         },
         true},
        {"faded out", [](Object* shape, Object*) { shape->SetFlags(Object::kFlagDistanceClipping, true); }, false},
        {"of a model without its first flag", [this](Object* shape, Object*) { shape->SetModel(NewModel("Hidden")); }, false},
        {"of a model with its first flag",
         [this](Object* shape, Object*)
         {
             ObjectModel* model = NewModel("Shown");
             // A shape that has a model is drawn only when bit 0 of the model's flags is set. The
             // case before this one uses the model just as NewModel makes it and expects the shape
             // to be missing.
             model->SetFlags(0x1);
             shape->SetModel(model);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
        Object* parent = New();
        parent->SetFlags(Object::kFlagVisible, true);
        ASSERT_TRUE(pScene->AddObject(parent));
        c.fnPrepare(shape, parent);
        Collect();
        EXPECT_EQ(IsDrawn(shape), c.bDrawn);
        // The preparation may change flags, transform, model and links, so each case gets a fresh
        // pair and takes the old one out of the scene.
        pScene->RemoveObject(shape, false);
        pScene->RemoveObject(parent, false);
    }
}

TEST_F(RendererVisibilityTest, ReflectionAndRefractionViewsHideWhatTheChainForbids)
{
    Object* grandparent = New();
    Object* parent = New();
    for (Object* node : {grandparent, parent})
        node->SetFlags(Object::kFlagVisible, true);
    ASSERT_TRUE(pScene->AddObject(grandparent));
    Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    Attach(grandparent, parent);
    Attach(parent, shape);
    // The flag sits two levels above the shape, so the shape is hidden only if the chain is
    // followed past its direct parent. It counts in a reflection view alone: the refraction view
    // and the plain view that follow still draw the shape.
    grandparent->SetFlags(Object::kFlagCannotBeReflected, true);
    Collect(true, false);
    EXPECT_FALSE(IsDrawn(shape));
    Collect(false, true);
    EXPECT_TRUE(IsDrawn(shape));
    Collect();
    EXPECT_TRUE(IsDrawn(shape));
    // Refraction is governed by a flag of its own, set here on the direct parent while the
    // grandparent keeps the reflection flag.
    parent->SetFlags(Object::kFlagCannotBeRefracted, true);
    Collect(false, true);
    EXPECT_FALSE(IsDrawn(shape));
}

TEST_F(RendererVisibilityTest, DrawListsSortOccludersFirstThenByDistanceObjectAndSubset)
{
    // Without state sorting the material has no say, which leaves occluders, distance, object and
    // subset as the sort criteria to check.
    pKernel->GetGFXDevice()->SetStateSortedOpaqueOrder(false);
    pMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    // The two subsets share one mesh, and so one object and one distance, which leaves the subset
    // index as the only thing that can order them.
    GFXMesh* twoParts = Temporary<GFXMesh>(GFXMesh::kResourceType);
    for (float x : {-0.5f, 0.5f})
        ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(twoParts->AddSubset(), Vector3(0.5f, 0.5f, 0.5f), Vector3(x, 0.0f, 0.0f)));
    twoParts->UpdateBoundingVolumes();
    // Squared distances from the camera at (0, 0, 10): near is 1 + 64 = 65, left and right are 4 +
    // 100 = 104, far is 225 and the occluder is 1 + 324 = 325. The occluder is the farthest of
    // them, so its place at the head of the list can only come from its option.
    Object* far = NewBox(Vector3(0.0f, 0.0f, -5.0f));
    Object* near = NewBox(Vector3(0.0f, 1.0f, 2.0f));
    Object* occluder = NewBox(Vector3(0.0f, -1.0f, -8.0f));
    occluder->GetShapeAttributes()->GetMeshInstance()->SetOptions(GFXMeshInstance::kOptionDynamicOccluder);
    // Two objects at one distance, each of two subsets.
    Object* left = NewBox(Vector3(-2.0f, 0.0f, 0.0f), nullptr, twoParts);
    Object* right = NewBox(Vector3(2.0f, 0.0f, 0.0f), nullptr, twoParts);
    // Seen through: far to near.
    Object* glassNear = NewBox(Vector3(1.0f, 1.0f, 1.0f));
    Object* glassFar = NewBox(Vector3(-1.0f, -1.0f, -3.0f));
    // An opacity of 128 is less than full and moves both boxes from the opaque list to the
    // transparent one. There the order is reversed: glassFar, at 1 + 1 + 169 = 171, comes before
    // glassNear at 83.
    for (Object* glass : {glassNear, glassFar})
        glass->GetShapeAttributes()->GetMeshInstance()->SetOpacity(128);
    Collect();

    // Objects at the same distance are ordered by address, which can differ from run to run, so
    // the expected order is derived from the pointers themselves. std::less gives a total order
    // even for pointers into unrelated allocations, which the built-in comparison does not
    // promise.
    const Object* first = std::less<const Object*>()(left, right) ? left : right;
    const Object* second = first == left ? right : left;
    struct Entry
    {
        const Object* pObject;
        uint32 iSubset;
        uint16 iKey;
    };
    // The occluder carries sort key 256 and the other entries 0, and the higher key goes first.
    // Distance decides only between entries with equal keys, then the object, then the subset.
    const Entry opaque[] = {{occluder, 0, 256}, {near, 0, 0}, {first, 0, 0}, {first, 1, 0}, {second, 0, 0}, {second, 1, 0}, {far, 0, 0}};
    const Array<RenderInfo>& list = pRenderer->GetOpaqueList();
    ASSERT_EQ(list.GetCount(), std::size(opaque));
    for (uint32 i = 0; i < list.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].pObject, opaque[i].pObject);
        EXPECT_EQ(list[i].iSubset, opaque[i].iSubset);
        EXPECT_EQ(list[i].iSortKey, opaque[i].iKey);
        EXPECT_EQ(list[i].pMaterial, pMaterial);
        // Small boxes of the plain vertex format, out of reach of the scene's lights, may be merged.
        EXPECT_EQ(list[i].iFlags, RenderInfo::kFlagBatchable);
        EXPECT_EQ(list[i].iKind, 1u);
    }
    const Array<RenderInfo>& glass = pRenderer->GetTransparentList();
    ASSERT_EQ(glass.GetCount(), 2u);
    EXPECT_EQ(glass[0].pObject, glassFar);
    EXPECT_EQ(glass[1].pObject, glassNear);
    // The distance is squared: from the camera to (1, 1, 1) the offset is (1, 1, -9), which gives
    // 83.
    EXPECT_NEAR(glass[1].fDistance2, 1.0f + 1.0f + 81.0f, 1e-3f);

    // A subset without a material is drawn with the renderer's own, magenta.
    far->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, nullptr);
    Collect();
    // Losing its material does not change where the object sorts, so the farthest box that is not
    // an occluder is still the last entry.
    const RenderInfo& last = pRenderer->GetOpaqueList()[pRenderer->GetOpaqueList().GetCount() - 1];
    ASSERT_EQ(last.pObject, far);
    ASSERT_NE(last.pMaterial, nullptr);
    EXPECT_NE(last.pMaterial, pMaterial);
    // Red is in the highest byte and alpha in the lowest, so this value is full red, no green,
    // full blue and opaque.
    EXPECT_EQ(last.pMaterial->GetDiffuse(), 0xFF00FFFFu);
}

TEST_F(RendererVisibilityTest, OpaqueSubsetsOfOneMaterialGoTogetherWhereTheDeviceSortsByState)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    // Both back ends prefer it on this platform.
    EXPECT_TRUE(device->GetCaps().bStateSortedOpaqueOrder);
    GFXMaterial* first = NewMaterial();
    GFXMaterial* second = NewMaterial();
    // Materials are grouped in address order, so the two are swapped when needed to give `first`
    // the lower address. Without this the expected lists would depend on where the allocator
    // placed them.
    if (std::less<const GFXMaterial*>()(second, first))
        std::swap(first, second);
    // The materials alternate with distance so that the two orders cannot agree by chance. The
    // squared distances are 36 for nearSecond, 65 for nearFirst, 170 for farSecond and 226 for
    // farFirst; the occluder, at 325, uses the second material.
    Object* nearSecond = NewBox(Vector3(0.0f, 0.0f, 4.0f), second);
    Object* nearFirst = NewBox(Vector3(0.0f, 1.0f, 2.0f), first);
    Object* farSecond = NewBox(Vector3(1.0f, 0.0f, -3.0f), second);
    Object* farFirst = NewBox(Vector3(-1.0f, 0.0f, -5.0f), first);
    Object* occluder = NewBox(Vector3(0.0f, -1.0f, -8.0f), second);
    occluder->GetShapeAttributes()->GetMeshInstance()->SetOptions(GFXMeshInstance::kOptionDynamicOccluder);
    // Seen through: far to near whatever their materials.
    Object* glassNear = NewBox(Vector3(1.0f, 1.0f, 1.0f), first);
    Object* glassFar = NewBox(Vector3(-1.0f, -1.0f, -3.0f), second);
    for (Object* glass : {glassNear, glassFar})
        glass->GetShapeAttributes()->GetMeshInstance()->SetOpacity(128);
    struct Case
    {
        bool bStateSorted;
        std::vector<const Object*> aOpaque;
    };
    // With state sorting on, the material decides first and distance only within it: 65 and 226
    // for the first material, then 36 and 170 for the second.
    const Case cases[] = {
        {false, {occluder, nearSecond, nearFirst, farSecond, farFirst}},
        // Occluders stay ahead of every material.
        {true, {occluder, nearFirst, farFirst, nearSecond, farSecond}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bStateSorted);
        // The order is chosen while collecting, so each case sets it and then collects the same
        // objects again.
        device->SetStateSortedOpaqueOrder(c.bStateSorted);
        Collect();
        const Array<RenderInfo>& opaque = pRenderer->GetOpaqueList();
        ASSERT_EQ(opaque.GetCount(), c.aOpaque.size());
        for (uint32 i = 0; i < opaque.GetCount(); ++i)
            EXPECT_EQ(opaque[i].pObject, c.aOpaque[i]) << i;
        const Array<RenderInfo>& glass = pRenderer->GetTransparentList();
        ASSERT_EQ(glass.GetCount(), 2u);
        EXPECT_EQ(glass[0].pObject, glassFar);
        EXPECT_EQ(glass[1].pObject, glassNear);
    }
}

TEST_F(RendererVisibilityTest, LightRecordsCarryKindPlaceRangeAndFadedColour)
{
    Quaternion down;
    down.SetEuler(1.5707964f, 0.0f, 0.0f);
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFF804000, Vector3(0.0f, 50.0f, 0.0f), 1.0f, down);
    Object* point = NewLight(ObjectLightAttributes::kKindPoint, 0x20406080, Vector3(1.0f, 2.0f, 3.0f), 4.0f);
    // The scale doubles the light's range of 4 to a reach of 8, which the record stores inverted,
    // as 1/8. The position is not scaled.
    point->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    // Off, static, or out of view: not listed.
    NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f))->GetLightAttributes()->SetFlags(ObjectLightAttributes::kFlagDynamic);
    // A light is listed only with both the dynamic and the active flag. The light before this one
    // has just the dynamic flag and is off; this one has just the active flag and is static.
    NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f))->GetLightAttributes()->SetFlags(ObjectLightAttributes::kFlagActive);
    NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 30.0f));
    Collect();
    const Array<GFXLight>& lights = pRenderer->GetLights();
    ASSERT_EQ(lights.GetCount(), 2u);
    ASSERT_EQ(pRenderer->GetVisibleLights().GetCount(), 2u);
    // The order of the two records is not under test, so they are told apart by kind. The same
    // field then means different things: aVector holds a direction for the directional light and a
    // world position for the point light.
    const bool pointFirst = lights[0].iKind == ObjectLightAttributes::kKindPoint;
    const GFXLight& directional = lights[pointFirst ? 1 : 0];
    const GFXLight& pointRecord = lights[pointFirst ? 0 : 1];
    EXPECT_EQ(directional.iColor, 0xFF804000u);
    // Turned to look down, the light shines along -y.
    ExpectNear(Vector3(directional.aVector[0], directional.aVector[1], directional.aVector[2]), Vector3(0.0f, -1.0f, 0.0f), 1e-5f);
    EXPECT_EQ(pointRecord.iColor, 0x20406080u);
    ExpectNear(Vector3(pointRecord.aVector[0], pointRecord.aVector[1], pointRecord.aVector[2]), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(pointRecord.fInverseRange, 1.0f / 8.0f, 1e-6f);
}

TEST_F(RendererVisibilityTest, TheLightLimitHandsTheNearestAndReordersAtMost128)
{
    Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    Quaternion down;
    down.SetEuler(-1.5707964f, 0.0f, 0.0f);
    struct Case
    {
        // Counts the point lights only. One directional light is added to each case, so the
        // renderer ends up with one record more than this.
        uint32 iLights;
        uint32 iLimit;
        uint32 iHanded;
    };
    // With 100 point lights there are 101 records, so all are sorted and 64 handed over. With 130
    // there are 131, more than can be sorted, and still 64 are handed over. A limit of 0 hands
    // over none, and a limit of 128 lets all 11 records through.
    for (const Case& c : {Case{100, 64, 64}, Case{130, 64, 64}, Case{10, 0, 0}, Case{10, 128, 11}})
    {
        SCOPED_TRACE(c.iLights);
        // The multiplier 37 shares no factor with 100, 130 or 10, so the remainder takes each
        // value once and no two lights share a depth. For 100 lights the depths run from -2 to 99
        // * 0.05 - 2 = 2.95 in mixed order. A range of 50 lets each light reach the shape, so only
        // the limit can hold one back.
        std::vector<Object*> lights;
        // Farther first in the scene's tables would not tell an ordering apart: places are mixed.
        for (uint32 i = 0; i < c.iLights; ++i)
            lights.push_back(NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, float((i * 37) % c.iLights) * 0.05f - 2.0f), 50.0f));
        lights.push_back(NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f), 1.0f, down));
        // The limit has to be set before the collection, because the records are sorted there and
        // not when lights are handed to an object.
        pRenderer->SetOption71(c.iLimit);
        Collect();
        const Array<GFXLight>& records = pRenderer->GetLights();
        ASSERT_EQ(records.GetCount(), c.iLights + 1);
        if (c.iLights + 1 > c.iLimit)
        {
            // The directional light, collected last, counts as nearest when it is among the first 128;
            // past them it keeps its place.
            const uint32 sorted = std::min<uint32>(records.GetCount(), Renderer::kMaxSortedLights);
            // The point lights share x = 0 and y = 0, so the difference in z from the camera at 10
            // is their full distance. With 101 records the directional light takes index 0, and
            // comparing neighbours starts at index 2. With 131 it stays at index 130, so the
            // comparison starts at 1 and stops after the 128 sorted records.
            const bool directionalSorted = records.GetCount() <= Renderer::kMaxSortedLights;
            EXPECT_EQ((directionalSorted ? records[0] : records[records.GetCount() - 1]).iKind, ObjectLightAttributes::kKindDirectional);
            for (uint32 i = directionalSorted ? 2 : 1; i < sorted; ++i)
                EXPECT_LE(std::fabs(10.0f - records[i - 1].aVector[2]), std::fabs(10.0f - records[i].aVector[2]));
        }
        GFXDevice* device = pKernel->GetGFXDevice();
        EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), c.iHanded);
        // Lets go of the lights handed over for this case, so they do not pile up in the device
        // during the next one.
        device->ReleaseInputResources();
        for (Object* light : lights)
            pScene->RemoveObject(light, false);
    }
}

TEST_F(RendererVisibilityTest, APointLightReachesObjectsWithinItsRangeAndScope)
{
    // The boxes coincide, with `shape` attached below `other`. No case attaches the light to
    // `shape`, so a light restricted to its own parent must pass it over.
    Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    Object* other = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    Attach(other, shape);
    struct Case
    {
        const char* pName;
        Vector3 oPlace;
        float fRange;
        uint32 iScope;
        uint16 iClipMask;
        uint32 iColor;
        uint32 iHanded;
    };
    // Each later row changes one thing in the first, so a failure points at a single rule. A light
    // at z = 5 with range 2 reaches only to z = 3, short of the box at the origin. The black light
    // has nothing set but its alpha byte.
    const Case cases[] = {
        {"close by", Vector3(0.0f, 0.0f, 1.5f), 2.0f, 0, 0x1, 0xFFFFFFFF, 1},
        {"out of reach", Vector3(0.0f, 0.0f, 5.0f), 2.0f, 0, 0x1, 0xFFFFFFFF, 0},
        {"another layer", Vector3(0.0f, 0.0f, 1.5f), 2.0f, 0, 0x2, 0xFFFFFFFF, 0},
        {"black", Vector3(0.0f, 0.0f, 1.5f), 2.0f, 0, 0x1, 0x000000FF, 0},
        {"lights no objects", Vector3(0.0f, 0.0f, 1.5f), 2.0f, 0x40, 0x1, 0xFFFFFFFF, 0},
        {"only its parent, another object", Vector3(0.0f, 0.0f, 1.5f), 2.0f, 0x08, 0x1, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* light = NewLight(ObjectLightAttributes::kKindPoint, c.iColor, c.oPlace, c.fRange);
        light->GetLightAttributes()->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | c.iScope);
        // This mask is matched against the 0x1 passed to AddObjectLights below; 0x2 has no bit in
        // common with it, so that light is refused.
        light->GetLightAttributes()->SetClipMask(c.iClipMask);
        Collect();
        EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), c.iHanded);
        pKernel->GetGFXDevice()->ReleaseInputResources();
        pScene->RemoveObject(light, false);
    }
}

// Lights, projectors and particle and trail objects are drawn by their visible bit along the linked
// chain, as shapes are; whether the scene runs them does not matter.
TEST_F(RendererVisibilityTest, LightsProjectorsAndEffectsTakeTheVisibleBitOfTheirChain)
{
    struct Kind
    {
        const char* pName;
        std::function<Object*()> fnMake;
        // The lambdas stored here must spell out their reference return type. Left to deduction
        // they would return a copy of the array, and the reference passed on would outlive that
        // temporary.
        std::function<const Array<Object*>&()> fnListed;
    };
    const Kind kinds[] = {
        {"light", [this] { return NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f)); },
         [this]() -> const Array<Object*>& { return pRenderer->GetVisibleLights(); }},
        {"projector", [this] { return NewProjector(Vector3(0.0f, 0.0f, 2.0f)); },
         [this]() -> const Array<Object*>& { return pRenderer->GetVisibleProjectors(); }},
        {"effect",
         [this]
         {
             // The other two kinds come from helpers that do the whole setup; an effect has to be
             // shown and added to the scene by hand.
             Object* effect = New(Object::kTypeSfx);
             effect->SetFlags(Object::kFlagVisible, true);
             EXPECT_TRUE(pScene->AddObject(effect));
             return effect;
         },
         [this]() -> const Array<Object*>& { return pRenderer->GetVisibleSfx(); }},
    };
    struct Case
    {
        const char* pName;
        std::function<void(Object* object, Object* parent)> fnPrepare;
        bool bListed;
    };
    const Case cases[] = {
        {"shown", [](Object*, Object*) {}, true},
        {"hidden", [](Object* object, Object*) { object->SetFlags(Object::kFlagVisible, false); }, false},
        {"not running", [](Object* object, Object*) { object->SetRuntimeFlags(Object::kRuntimeActive, false); }, true},
        {"linked to a hidden parent",
         [](Object* object, Object* parent)
         {
             Attach(parent, object);
             parent->SetFlags(Object::kFlagVisible, false);
         },
         false},
        {"linked to a shown parent that does not run",
         [](Object* object, Object* parent)
         {
             Attach(parent, object);
             parent->SetRuntimeFlags(Object::kRuntimeActive, false);
         },
         true},
    };
    for (const Kind& kind : kinds)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(kind.pName) + ", " + c.pName);
            Object* object = kind.fnMake();
            Object* parent = New();
            parent->SetFlags(Object::kFlagVisible, true);
            ASSERT_TRUE(pScene->AddObject(parent));
            c.fnPrepare(object, parent);
            Collect();
            const Array<Object*>& listed = kind.fnListed();
            EXPECT_EQ(std::find(listed.begin(), listed.end(), object) != listed.end(), c.bListed);
            pScene->RemoveObject(object, false);
            pScene->RemoveObject(parent, false);
        }
}

// A box of the world takes every light that is not kept off boxes and reaches it: no scope, clip mask
// or light limit, and the distance is the box's own, axis by axis, not its bounding sphere's.
TEST_F(RendererVisibilityTest, ABoxTakesTheLightsThatReachItsFacesWhateverTheirScope)
{
    // A flat slab, as a terrain chunk is: 32 units wide, half a unit high.
    const Box slab(Vector3(-16.0f, 0.0f, -16.0f), Vector3(16.0f, 0.5f, 16.0f));
    // Far back, so that every light lies in view.
    pCamera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 100.0f), kParentSpace);
    // Each light is attached below this object, so the scope flags have a real parent to refer to,
    // and the box is no part of that chain. The parent must be visible, or the lights linked to it
    // would not be collected.
    Object* parent = New();
    parent->SetFlags(Object::kFlagVisible, true);
    ASSERT_TRUE(pScene->AddObject(parent));
    Quaternion down;
    down.SetEuler(1.5707964f, 0.0f, 0.0f);
    struct Case
    {
        const char* pName;
        uint16 iKind;
        Vector3 oPlace;
        float fRange;
        uint32 iFlags;
        uint16 iClipMask;
        uint32 iColor;
        uint32 iLimit;
        uint32 iHanded;
    };
    constexpr uint16 kPoint = ObjectLightAttributes::kKindPoint;
    // The slab's top face is at y = 0.5. A light at 2.5 is exactly 2 away and still counts; at
    // 2.625 it is 2.125 away and does not. At 10.5 the face is 10 away, twice the range of 5.
    // Beside the corner the light is one unit off in x and in z, so the distance is about 1.414,
    // within 1.5. Inside the slab the distance is 0, and even a range of 0.1 is enough.
    const Case cases[] = {
        {"above the middle", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, 0, 0x1, 0xFFFFFFFF, 128, 1},
        {"exactly its range above", kPoint, Vector3(0.0f, 2.5f, 0.0f), 2.0f, 0, 0x1, 0xFFFFFFFF, 128, 1},
        {"just past its range above", kPoint, Vector3(0.0f, 2.625f, 0.0f), 2.0f, 0, 0x1, 0xFFFFFFFF, 128, 0},
        // Within the bounding sphere's reach (radius about 22.6) yet far above the slab's face.
        {"above, within the bounding sphere", kPoint, Vector3(0.0f, 10.5f, 0.0f), 5.0f, 0, 0x1, 0xFFFFFFFF, 128, 0},
        {"beside a corner", kPoint, Vector3(17.0f, 0.25f, 17.0f), 1.5f, 0, 0x1, 0xFFFFFFFF, 128, 1},
        {"inside", kPoint, Vector3(10.0f, 0.25f, -10.0f), 0.1f, 0, 0x1, 0xFFFFFFFF, 128, 1},
        {"only its parent", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, ObjectLightAttributes::kFlagScopeParent, 0x1, 0xFFFFFFFF, 128, 1},
        {"only below its parent", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, ObjectLightAttributes::kFlagScopeBelowParent, 0x1, 0xFFFFFFFF, 128, 1},
        {"its parent and below", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f,
         ObjectLightAttributes::kFlagScopeParent | ObjectLightAttributes::kFlagScopeBelowParent, 0x1, 0xFFFFFFFF, 128, 1},
        {"lights no objects", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, ObjectLightAttributes::kFlagNoObjects, 0x1, 0xFFFFFFFF, 128, 1},
        {"lights no boxes", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, ObjectLightAttributes::kFlagNoBoxes, 0x1, 0xFFFFFFFF, 128, 0},
        {"another clip layer", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, 0, 0x2, 0xFFFFFFFF, 128, 1},
        {"black", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, 0, 0x1, 0x000000FF, 128, 0},
        {"no lights per view", kPoint, Vector3(0.0f, 2.0f, 0.0f), 2.0f, 0, 0x1, 0xFFFFFFFF, 0, 1},
        {"directional, far away", ObjectLightAttributes::kKindDirectional, Vector3(0.0f, 500.0f, 0.0f), 1.0f, 0, 0x1, 0xFFFFFFFF, 128, 1},
        {"directional, lights no boxes", ObjectLightAttributes::kKindDirectional, Vector3(0.0f, 500.0f, 0.0f), 1.0f,
         ObjectLightAttributes::kFlagNoBoxes, 0x1, 0xFFFFFFFF, 128, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* light = NewLight(c.iKind, c.iColor, c.oPlace, c.fRange, down);
        Attach(parent, light);
        // The dynamic and active flags are added to those of the case, since a light lacking
        // either would not be collected at all.
        light->GetLightAttributes()->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | c.iFlags);
        light->GetLightAttributes()->SetClipMask(c.iClipMask);
        // A limit of 0 keeps AddObjectLights from handing over anything, yet AddBoxLights is still
        // expected to hand over its light.
        pRenderer->SetOption71(c.iLimit);
        Collect();
        // The light must be in the view's list in each case. Only then does a count of 0 mean that
        // the box refused it, and not that it was culled before.
        ASSERT_EQ(pRenderer->GetLights().GetCount(), 1u);
        // Empties the device's lists so that the second count below covers this one call, and can
        // be held against the number the call reports.
        TakeDeviceLights();
        EXPECT_EQ(pRenderer->AddBoxLights(slab), c.iHanded);
        EXPECT_EQ(TakeDeviceLights(), c.iHanded);
        pScene->RemoveObject(light, false);
    }
}

// The visibility fixture on a device of the context API given.
class RendererProjectorCapabilityTest : public RendererVisibilityTest, public ::testing::WithParamInterface<uint32>
{
protected:
    void SetUp() override
    {
        // Calls the base set-up directly, skipping the one of RendererVisibilityTest, which would
        // open the device before the context API is chosen.
        RendererTestBase::SetUp();
        oGLHost.iContextAPI = GetParam();
        OpenDevice(false, false);
    }
};

TEST_P(RendererProjectorCapabilityTest, ProjectorsAreGatheredOnlyWhereTheDeviceDrawsThem)
{
    const bool drawn = pKernel->GetGFXDevice()->GetCaps().bProjectors;
    EXPECT_EQ(drawn, GetParam() == GFXDeviceHost::kContextAPIGLES2);
    Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    NewProjector(Vector3(0.0f, 0.0f, 2.0f));
    Collect();
    // The shape is drawn on either device, so where no projector is listed the cause is the
    // capability and not an empty view.
    ASSERT_TRUE(IsDrawn(shape));
    EXPECT_EQ(pRenderer->GetVisibleProjectors().GetCount(), drawn ? 1u : 0u);
    EXPECT_EQ(pRenderer->AddObjectProjectors(shape, 0x1), drawn);
    EXPECT_EQ(TakeDeviceProjectors(), drawn ? 1u : 0u);
}

// Running both context APIs covers the capability both present and absent.
INSTANTIATE_TEST_SUITE_P(Devices, RendererProjectorCapabilityTest, ::testing::Values(GFXDeviceHost::kContextAPIGLES1, GFXDeviceHost::kContextAPIGLES2));

// An object takes the projectors its scope and clip mask admit and that are not kept off objects; a
// box of the world takes every projector that is not kept off the terrain.
TEST_F(RendererVisibilityTest, ProjectorsFallOnObjectsByScopeAndMaskAndOnBoxesUnlessKeptOffTheTerrain)
{
    Object* shape = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* pName;
        uint32 iFlags;
        uint16 iClipMask;
        // The shape is the projector's parent. A projector limited to its parent therefore falls
        // on it, while one limited to what lies below its parent does not.
        bool bOnObject;
        // A box has no place in the object tree and is passed without a clip mask, so neither
        // scope nor mask can refuse it.
        bool bOnBox;
    };
    // The projector is the shape's child, two units in front of it, looking at it.
    const Case cases[] = {
        {"plain", 0, 0x1, true, true},
        {"kept off objects", ObjectProjectorAttributes::kFlagNoObjects, 0x1, false, true},
        {"kept off the terrain", ObjectProjectorAttributes::kFlagNoTerrain, 0x1, true, false},
        {"only its parent", ObjectProjectorAttributes::kFlagParentOnly, 0x1, true, true},
        {"only below its parent", ObjectProjectorAttributes::kFlagBelowParentOnly, 0x1, false, true},
        {"another clip layer", 0, 0x2, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* projector = NewProjector(Vector3(0.0f, 0.0f, 2.0f), c.iFlags);
        projector->GetProjectorAttributes()->SetClipMask(c.iClipMask);
        Attach(shape, projector);
        Collect();
        // The projector is collected in each case, kept off or not; its flags and mask take effect
        // only when it is handed to an object or a box.
        ASSERT_EQ(pRenderer->GetVisibleProjectors().GetCount(), 1u);
        TakeDeviceProjectors();
        EXPECT_EQ(pRenderer->AddObjectProjectors(shape, 0x1), c.bOnObject);
        EXPECT_EQ(TakeDeviceProjectors(), c.bOnObject ? 1u : 0u);
        // The box is the shape's own, so both calls look at the same place, and a difference
        // between the two answers comes from the rules and not from geometry.
        EXPECT_EQ(pRenderer->AddBoxProjectors(shape->GetWorldBox()), c.bOnBox);
        EXPECT_EQ(TakeDeviceProjectors(), c.bOnBox ? 1u : 0u);
        // The shape stays in the scene for all the cases, so the projector is taken off its list
        // of children as well as out of the scene.
        shape->GetGroupAttributes()->RemoveChild(projector);
        pScene->RemoveObject(projector, false);
    }
}
}
}
