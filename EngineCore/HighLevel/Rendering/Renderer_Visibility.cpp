/*
 * Works out what one camera sees and passes it on to drawing. The collection empties the lists of
 * the previous view, filters shapes, lights, projectors and effects by activity, fade, sector,
 * frustum and occlusion, then turns the visible shapes into sorted opaque and transparent subset
 * lists. The frustum and the visible sectors must be set beforehand, because the filters read
 * them. During drawing, other methods pick from the collected lights and projectors those that
 * reach one object or box and give them to the device. Lights and their records, like projectors
 * and their fades, share an index across two arrays that must stay in step.
 */
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace Quorin::EngineCore
{
namespace
{
using Kinds = SceneObjectFastAccessCache;

// A shape or reflector whose fade is below this counts as gone.
constexpr float kVisibleFade = 1e-6f;
// Slightly below 1, so that float rounding does not make a fully visible object count as faded.
constexpr float kWholeFade = 0.999999f;
// Carried by the opaque subsets of dynamic occluders, while other entries have 0. Higher keys sort
// first.
constexpr uint16 kOccluderSortKey = 256;
// Light flags the device receives.
constexpr uint16 kDeviceLightFlags = 0x700;
// Material bits that keep a subset out of batches: normal mapping and its clip form.
constexpr uint32 kUnbatchableMaterialFlags = 0x101004;
// The low 16 bits except 0x1800: one of these set in a subset's overrides keeps it out of batches.
constexpr uint32 kOverrideBitsUnbatchable = 0xE7FF;
// Effect map 0 sources whose texture changes per draw.
constexpr uint32 kMapModifierFlag0 = 0x100;
constexpr uint32 kMapModifierFlag1 = 0x200;
constexpr uint32 kBlendedMaterialFlags = 0xC0000040;
constexpr uint32 kAlphaModeFlags = 0x30000000;
constexpr uint32 kMap0AlphaFlags = 0x2020001;
constexpr uint32 kMap0AlphaFlags2 = 0x2 | 0x10;
constexpr uint32 kMovieMap0 = 0x8000000;
constexpr uint8 kBlendedCombineModes[] = {8, 11};
constexpr uint8 kBatchableFormats[] = {1, 15, 17, 18};

template <typename T, size_t N>
bool IsOneOf(T value, const T (&values)[N])
{
    return std::find(values, values + N, value) != values + N;
}

bool IsAlphaFormat(const GFXTexture* texture) { return texture && ImageUtils::HasAlphaChannel(texture->GetPixelFormat()); }

// The object, then its parent while the node is linked to it.
template <typename F>
bool AnyInChain(const Object* object, F&& test)
{
    // Stops at the first node that passes the test. A null object has no nodes and gives false.
    for (const Object* node = object; node; node = (node->GetFlags() & Object::kFlagHasParent) ? node->GetParent() : nullptr)
        if (test(*node))
            return true;
    return false;
}

// An object that belongs to no model counts as enabled.
bool IsModelEnabled(const Object* object) { return !object->GetModel() || (object->GetModel()->GetFlags() & ObjectModel::kFlagEnabled); }

float FadeOf(const Object* object)
{
    float fade = 1.0f;
    AnyInChain(object,
               [&fade](const Object& node)
               {
                   // The return value here only steers the walk: false goes on to the parent, true
                   // ends the search with the fade found.
                   if (!(node.GetFlags() & Object::kFlagDistanceClipping))
                       return false;
                   fade = node.GetVisibilityFactor();
                   return true;
               });
    return fade;
}

// Truncates instead of rounding, so 0.5 gives 127. Values above 1 are capped before the conversion
// and negative results become 0.
uint8 ToColorByte(float value)
{
    const int32 scaled = int32((value < 1.0f ? value : 1.0f) * 255.0f);
    return uint8(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

// Puts color[0] in the top byte and color[3] in the lowest, with the fade applied to all four. The
// bytes 255, 0, 0, 255 at fade 0.5 give 0x7F00007F.
uint32 FadeColor(const uint8* color, float fade)
{
    uint32 packed = 0;
    for (uint32 channel = 0; channel < 4; ++channel)
        packed = (packed << 8) | ToColorByte(float(color[channel]) / 255.0f * fade);
    return packed;
}

// The projector may fall on the object: it is not kept off objects, shares a clip bit with it, and
// its scope (its parent alone, or what lies below its parent) admits it.
bool ReachesObject(const Object& projectorObject, const Object* object, uint16 clipMask)
{
    const ObjectProjectorAttributes* projector = projectorObject.GetProjectorAttributes();
    const uint32 flags = projector->GetFlags();
    const Object* parent = projectorObject.GetParent();
    // With neither scope flag the projector's place in the tree does not matter. A projector
    // limited to what lies below its parent reaches nothing when it has no parent.
    return !(flags & ObjectProjectorAttributes::kFlagNoObjects) && (projector->GetClipMask() & clipMask) &&
           (!(flags & ObjectProjectorAttributes::kFlagParentOnly) || object == parent) &&
           (!(flags & ObjectProjectorAttributes::kFlagBelowParentOnly) || (parent && parent->IsAncestorOf(object)));
}

// The rotation alone is applied, so the result is a direction and not a point. CollectLights
// negates it for directional lights.
Vector3 GlobalZAxis(const Object* object) { return Vector3(0.0f, 0.0f, 1.0f) * object->GetTransform().QueryGlobalRotation(); }

float Squared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The subset may be drawn opaque: nothing of the material, the instance or the fade lets the back show.
bool IsOpaque(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset, float fade)
{
    // Fade and instance opacity count as one product, so lowering either is enough: fade 1 with
    // opacity 254 gives about 0.996 and the subset is no longer opaque.
    if (fade * float(instance.GetOpacity()) / 255.0f < kWholeFade)
        return false;
    const uint32 flags = material.GetFlags(), flags2 = material.GetFlags2();
    const bool map0Alpha = (flags & (kMap0AlphaFlags | kMovieMap0)) || (flags2 & kMap0AlphaFlags2);
    // Alpha in the map 0 texture matters only in combination: map 1 must have a combine mode, one
    // of the map 0 bits must be set, and both alpha mode bits must be clear.
    if (material.GetEffectMap1CombineMode() && map0Alpha && IsAlphaFormat(material.GetEffectMap0Texture(0.0f)) && !(flags & kAlphaModeFlags))
        return false;
    if ((flags & kBlendedMaterialFlags) || (flags2 & GFXMaterial::kFlag2AlwaysBlended) || IsOneOf(material.GetEffectMap1CombineMode(), kBlendedCombineModes))
        return false;
    // A replacement texture with an alpha channel is enough by itself, whatever the material's
    // flags say.
    if (IsAlphaFormat(instance.GetOverriddenEffectMap0Texture(subset, 0.0f)))
        return false;
    const GFXMeshInstance::OverriddenParams* params = (instance.GetState() & GFXMeshInstance::kStateOverrides) ? instance.FindOverriddenParams(subset) : nullptr;
    // An overridden opacity counts only when its factor is above zero. With factor 0 an opacity of
    // 0.2 is ignored, and with factor 1 it makes the subset transparent.
    return !params || !(params->fOpacityFactor > kVisibleFade) || params->fOpacity >= kWholeFade;
}

// Each test rules out a subset that needs something of its own when drawn, and one failure is
// enough. AddSubsetEntries stores the result as a flag on the list entry.
bool IsBatchable(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset, const GFXVertexBuffer& vertices, int32 vertexLimit, float fade)
{
    const uint32 flags = material.GetFlags();
    const uint8 state = instance.GetState();
    // A batch joins triangle lists.
    if (instance.GetMesh()->GetSubset(subset)->GetPrimitiveType() != GFXMeshSubset::kTriangleList)
        return false;
    // The count is widened to int64 so that comparing it with the signed limit cannot wrap. With a
    // limit of 0, a subset that has vertices stays out of batches.
    if (int64(vertices.GetVertexCount()) > vertexLimit || !IsOneOf(vertices.GetFormat(), kBatchableFormats) || (flags & kUnbatchableMaterialFlags) ||
        material.GetEffectMap1CombineMode() == Renderer::kNormalMapCombine || (state & GFXMeshInstance::kStateSkinningData) || !(fade > kWholeFade))
        return false;
    // Vertex colours bar a batch only when both state bits are set and this very subset has a
    // colour buffer.
    if ((state & GFXMeshInstance::kStateVertexColors) && (state & GFXMeshInstance::kStateFlatColors) && instance.GetSubsetVertexColorBuffer(subset))
        return false;
    // For a subset with overridden parameters, the material's map 0 modifier flag is enough to
    // keep it out, whatever the override bits are.
    if (state & GFXMeshInstance::kStateOverrides)
        if (const GFXMeshInstance::OverriddenParams* params = instance.FindOverriddenParams(subset))
            if ((params->iOverrideBits & kOverrideBitsUnbatchable) || (flags & kMapModifierFlag0))
                return false;
    // Maps that play (clips, render maps, movies) change between draws of one batch.
    const auto plays = [&material](GFXMaterial::Map map)
    {
        const GFXMapKind kind = material.GetMapKind(map);
        return kind != GFXMapKind::kNone && kind != GFXMapKind::kTexture;
    };
    // A playing map counts only together with the modifier flag of the same map: flag 0 goes with
    // map 0, flag 1 with map 1.
    return !((flags & kMapModifierFlag0) && plays(GFXMaterial::kEffectMap0)) && !((flags & kMapModifierFlag1) && plays(GFXMaterial::kEffectMap1));
}
}

// One node without the visible flag is enough to make this false, so hiding a parent hides the
// whole branch linked below it.
bool Renderer::IsChainActive(const Object* object)
{
    // The bit scripts show and hide with; whether the scene runs the object does not matter here.
    return !AnyInChain(object, [](const Object& node) { return !(node.GetFlags() & Object::kFlagVisible); });
}

bool Renderer::IsObjectVisible(const Object* object) const
{
    const Vector3& center = object->GetSphereCenter();
    const float radius = object->GetSphereRadius();
    // Plane distances grow towards the inside. With radius 2, a centre at -1.5 from a plane still
    // passes, while one at -2 lies wholly outside and fails.
    for (const Plane& plane : oFrustum.aPlanes)
        if (!(-radius < plane.GetDistance(center)))
            return false;
    return oFrustum.IsBoxVisible(object->GetWorldBox());
}

// A flag on a linked ancestor counts as much as one on the object itself. In a view that is
// neither a reflection nor a refraction nothing is hidden this way.
bool Renderer::IsHiddenForView(const Object* object) const
{
    if (bReflectionView)
        return AnyInChain(object, [](const Object& node) { return (node.GetFlags() & Object::kFlagCannotBeReflected) != 0; });
    if (bRefractionView)
        return AnyInChain(object, [](const Object& node) { return (node.GetFlags() & Object::kFlagCannotBeRefracted) != 0; });
    return false;
}

// When pViewSectors is null the frustum alone decides. Otherwise the object's sector must also
// carry the stamp of the visible sectors.
bool Renderer::IsInViewFrustum(const Object* object) const
{
    return (!pViewSectors || pViewSectors->IsStamped(object->GetSectorIndex())) && IsObjectVisible(object);
}

// Looser than IsInViewFrustum: it asks whether the camera's sector could see the object's, not
// whether the object is in view. CollectShapes relies on this to keep shapes off screen that may
// still cast a shadow. The camera sector passed on can be -1, when the camera stands outside the
// sectors.
bool Renderer::IsInSeenSector(const Object* object) const
{
    const int32 sector = object->GetSectorIndex();
    return !pViewSectors || (object->GetFlags() & Object::kFlagCannotBeOccluded) || pViewSectors->IsPotentiallyVisible(iCameraSector, sector);
}

// Tries the centre of the box first and transforms the eight corners only when that does not
// settle it. The box comes in the object's space and the frustum is in world space.
bool Renderer::IsSubsetVisible(const Object* object, const Box& localBox) const
{
    const Transform& transform = object->GetTransform();
    Vector3 center = (localBox.oMin + localBox.oMax) * 0.5f;
    transform.LocalToGlobal(center, true, true, true, true);
    bool inside = true;
    for (const Plane& plane : oFrustum.aPlanes)
        inside = inside && plane.GetDistance(center) >= 0.0f;
    // A centre inside all the planes proves that part of the box is in view.
    if (inside)
        return true;
    Box world;
    // The bits of the corner number choose max or min for each axis: corner 5, binary 101, is max
    // x, min y, max z. All eight are needed, because after a rotation the two extreme local
    // corners no longer bound the box.
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        Vector3 point((corner & 1) ? localBox.oMax.x : localBox.oMin.x, (corner & 2) ? localBox.oMax.y : localBox.oMin.y,
                      (corner & 4) ? localBox.oMax.z : localBox.oMin.z);
        transform.LocalToGlobal(point, true, true, true, true);
        // The first corner replaces the default box, so the merged result covers the corners and
        // nothing else.
        if (corner == 0)
            world = Box(point, point);
        else
            world.Merge(Box(point, point));
    }
    return oFrustum.IsBoxVisible(world);
}

// Without occlusion data for the view nothing counts as hidden, and objects flagged as not
// occludable are exempt.
bool Renderer::IsOccluded(const Object* object) const
{
    return pViewOcclusion && !(object->GetFlags() & Object::kFlagCannotBeOccluded) && oOcclusionManager.IsOccluded(*pViewOcclusion, object);
}

void Renderer::AddOcclusionCandidate(Object* object)
{
    // The order of the tests matters: bCollectCandidates is set only after pViewOcclusion has
    // been, so the pointer is valid once the first test has passed.
    if (!bCollectCandidates || pViewOcclusion->bPending || (object->GetFlags() & Object::kFlagCannotBeOccluded))
        return;
    // From inside its box an object cannot be hidden by anything.
    const Box& box = object->GetWorldBox();
    const Vector3& eye = vViewPosition;
    // The bounds are inclusive, so an eye lying exactly on a face counts as inside.
    if (eye.x >= box.oMin.x && eye.x <= box.oMax.x && eye.y >= box.oMin.y && eye.y <= box.oMax.y && eye.z >= box.oMin.z && eye.z <= box.oMax.z)
        return;
    pViewOcclusion->aCandidates.Add(object);
}

Scene* Renderer::ViewedScene(const Object* camera) const
{
    // The reflection pass's camera belongs to no scene: it views the frame's.
    return camera && camera->GetScene() ? Scene::Of(camera->GetScene()) : pScene;
}

// Both fields are reset first, so each early return leaves a view without sector limits: the tests
// that read pViewSectors let objects through when it is null.
void Renderer::ComputeVisibleSectors(const Object* camera)
{
    pViewSectors = nullptr;
    iCameraSector = -1;
    Scene* scene = ViewedScene(camera);
    if (!camera || !scene)
        return;
    SceneSectorManager& sectors = scene->GetSectorManager();
    if (!sectors.ComputeVisibleSectors(oFrustum))
        return;
    const Vector3 cameraPosition = camera->GetTransform().QueryGlobalTranslation();
    pViewSectors = &sectors;
    // Outside the sectors the camera keeps -1 while pViewSectors is still set, so the sector tests
    // go on working with that index.
    iCameraSector = sectors.ContainsPoint(cameraPosition) ? sectors.GetSectorAt(cameraPosition) : -1;
}

bool Renderer::CollectVisibleObjects(Object* camera, bool mainView)
{
    // The lists are emptied before the camera and scene are checked, so a view lacking either ends
    // up empty and does not keep the previous view's objects.
    aVisibleShapes.RemoveAll(false);
    aVisibleLights.RemoveAll(false);
    aLights.RemoveAll(false);
    aVisibleProjectors.RemoveAll(false);
    aProjectorFades.RemoveAll(false);
    aVisibleSfx.RemoveAll(false);
    aSfxFades.RemoveAll(false);
    aOpaqueList.RemoveAll(false);
    aTransparentList.RemoveAll(false);
    aCurvesList.RemoveAll(false);
    Scene* scene = ViewedScene(camera);
    pViewOcclusion = nullptr;
    bCollectCandidates = false;
    bMainView = mainView;
    if (!camera || !scene)
        return true;
    const Vector3 cameraPosition = camera->GetTransform().QueryGlobalTranslation();
    // AddOcclusionCandidate compares object boxes with this position, so it is set before the
    // first collecting call.
    vViewPosition = cameraPosition;
    // The object passed as camera must have camera attributes, as they are used here without a
    // test.
    pViewOcclusion = &camera->GetCameraAttributes()->GetOcclusionData();
    // Only the main view draws its queries; what a camera's earlier ones found counts in every view.
    bCollectCandidates = mainView;
    // Results are read before objects are collected, because IsOccluded consults them throughout
    // the passes below.
    if (mainView)
        oOcclusionManager.ReadQueryResults(*pViewOcclusion);
    const Kinds& kinds = scene->GetObjectFastAccessCache();
    // In other views AddOcclusionCandidate returns at once, so going through the reflectors would
    // have no effect.
    if (mainView)
        CollectReflectorCandidates(kinds);
    CollectShapes(kinds);
    CollectLights(kinds);
    CollectProjectors(kinds);
    CollectEffects(kinds);
    // Has to follow CollectShapes, whose visible shapes it turns into list entries.
    BuildSubsetLists(camera);
    BuildEffectLists(camera);
    // Needs the arrays CollectLights filled. It moves the nearest lights to the front, which is
    // where AddObjectLights starts when it can take only a limited number.
    LimitLights(cameraPosition);
    return true;
}

// Reflectors are put in no visible list here. They are only offered as occlusion candidates, so
// that queries can tell whether they are hidden.
void Renderer::CollectReflectorCandidates(const SceneObjectFastAccessCache& kinds)
{
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kReflector); ++i)
    {
        Object* reflector = kinds.GetAt(Kinds::kReflector, i);
        if (IsModelEnabled(reflector) && IsChainActive(reflector) && FadeOf(reflector) >= kVisibleFade && IsObjectVisible(reflector))
            AddOcclusionCandidate(reflector);
    }
}

// One pass serves both drawing and shadows. Shapes in view enter aVisibleShapes, and in the main
// view the shadow manager also gets receivers and casters. For that reason a shape outside the
// frustum is not dropped at the top of the loop, but goes on to the caster test.
void Renderer::CollectShapes(const SceneObjectFastAccessCache& kinds)
{
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kShape); ++i)
    {
        Object* shape = kinds.GetAt(Kinds::kShape, i);
        if (!IsModelEnabled(shape) || !IsChainActive(shape) || IsHiddenForView(shape) || FadeOf(shape) < kVisibleFade || !IsInSeenSector(shape))
            continue;
        const ObjectShapeAttributes* attributes = shape->GetShapeAttributes();
        const GFXMeshInstance* instance = attributes ? attributes->GetMeshInstance() : nullptr;
        // Shapes without a mesh can still be visible, as they may hold curves, but they take no
        // part in the occluder and shadow steps that read the instance.
        const bool meshed = instance && instance->GetMesh();
        const bool inFrustum = IsInViewFrustum(shape);
        bool occluded = false;
        if (inFrustum)
        {
            // An occluder's drawing asks for the queries that follow it; it hides, it is not hidden.
            if (meshed && (instance->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder))
            {
                if (bCollectCandidates && !pViewOcclusion->bPending)
                    pViewOcclusion->bRequested = 1;
            }
            else
                AddOcclusionCandidate(shape);
            // The shape was offered as a candidate before this test. In the other order a hidden
            // shape would no longer be queried and could not be found visible again.
            occluded = IsOccluded(shape);
            if (!occluded)
                aVisibleShapes.Add(shape);
        }
        // What follows concerns shadows alone, so other views, shapes without a mesh and fully
        // transparent instances stop here.
        if (!bMainView || !meshed || !(float(instance->GetOpacity()) / 255.0f > kVisibleFade))
            continue;
        // A receiver matters only where it can be seen, unlike the casters below.
        if (inFrustum && !occluded && instance->GetMaterialCountWithFlagBit14())
            oShadowManager.AddReceiver(shape);
        // Out of sight, a shape may still throw its shadow into the view.
        const uint32 options = instance->GetOptions();
        // An unseen caster is left out only if its options ask for it, with one option for lying
        // outside the frustum and one for being occluded. At most one of them can apply, since
        // occluded is set only for shapes inside the frustum.
        if (instance->GetMaterialCountWithFlagBit13() && !(!inFrustum && (options & GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum)) &&
            !(occluded && (options & GFXMeshInstance::kOptionIgnoreShadowsWhenOccluded)))
            oShadowManager.AddCaster(shape, instance->GetLightMask(), RendererShadowManager::kCasterShape);
    }
}

void Renderer::CollectLights(const SceneObjectFastAccessCache& kinds)
{
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kLight); ++i)
    {
        Object* object = kinds.GetAt(Kinds::kLight, i);
        const ObjectLightAttributes* light = object->GetLightAttributes();
        const uint32 flags = light->GetFlags();
        const bool directional = light->GetKind() == ObjectLightAttributes::kKindDirectional;
        // A directional light acts everywhere and has no place to test, so the frustum and
        // occlusion checks are skipped for it.
        if (!IsModelEnabled(object) || !IsChainActive(object) || !(flags & ObjectLightAttributes::kFlagDynamic) || !(flags & ObjectLightAttributes::kFlagActive) ||
            IsHiddenForView(object) || (!directional && !IsInViewFrustum(object)))
            continue;
        const float fade = FadeOf(object);
        if (!(fade > 0.0f))
            continue;
        AddOcclusionCandidate(object);
        if (!directional && IsOccluded(object))
            continue;
        // The fade is folded into the packed colour. Lights therefore need no array of fades,
        // which projectors and effects do.
        GFXLight record{light->GetKind(), uint16(flags & kDeviceLightFlags), {}, 0.0f, FadeColor(light->GetColor(), fade)};
        // The vector means two things: the negated z axis for a directional light, a world
        // position for the other kinds. Code that measures distances from it must look at iKind
        // first.
        const Vector3 position = directional ? GlobalZAxis(object) * -1.0f : object->GetTransform().QueryGlobalTranslation();
        record.aVector[0] = position.x;
        record.aVector[1] = position.y;
        record.aVector[2] = position.z;
        const float scale = light->GetWorldScale();
        // A scale of 4 is stored as 0.25. A scale near zero is stored as 0, which the light tests
        // turn back into a range of 0 and not an endless one.
        record.fInverseRange = std::fabs(scale) < 1e-6f ? 0.0f : 1.0f / scale;
        if (aVisibleLights.Add(object) == kNotFound)
            continue;
        // If the record cannot be added, the object just added is removed again. Otherwise all
        // later lights would be paired with the wrong record.
        if (aLights.Add(record) == kNotFound)
        {
            aVisibleLights.RemoveLast();
            continue;
        }
        // Placed after both adds, so a light that failed to enter the arrays does not reach the
        // shadow manager.
        if (bMainView && (flags & ObjectLightAttributes::kFlagCastsShadows))
            oShadowManager.AddLight(object);
    }
}

void Renderer::CollectProjectors(const SceneObjectFastAccessCache& kinds)
{
    // A device that draws no projectors is given none.
    if (!pDevice || !pDevice->GetCaps().bProjectors)
        return;
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kProjector); ++i)
    {
        Object* object = kinds.GetAt(Kinds::kProjector, i);
        const ObjectProjectorAttributes* projector = object->GetProjectorAttributes();
        const float fade = FadeOf(object);
        // The lowest colour byte is the projector's opacity, which AddProjectorsOfBox later scales
        // by the fade. At 0 the projector would add nothing.
        if (!IsModelEnabled(object) || !IsChainActive(object) || IsHiddenForView(object) || !(fade > 0.0f) || !(projector->GetColor() & 0xFF) ||
            projector->GetMapKind() == ObjectProjectorAttributes::kMapNone || !IsInViewFrustum(object))
            continue;
        AddOcclusionCandidate(object);
        if (IsOccluded(object))
            continue;
        if (aVisibleProjectors.Add(object) == kNotFound)
            continue;
        // The fade sits at the same index as its projector, so a failed add takes the projector
        // out again.
        if (aProjectorFades.Add(fade) == kNotFound)
            aVisibleProjectors.RemoveLast();
    }
}

void Renderer::CollectEffects(const SceneObjectFastAccessCache& kinds)
{
    for (uint32 i = 0; i < kinds.GetCount(Kinds::kSfx); ++i)
    {
        Object* object = kinds.GetAt(Kinds::kSfx, i);
        const float fade = FadeOf(object);
        // Unless flagged as not occludable, an effect passes two sector tests: the camera's sector
        // may see its sector, and that sector is stamped for this view.
        if (!object->GetSfxAttributes() || !IsModelEnabled(object) || !IsChainActive(object) || IsHiddenForView(object) || !IsInSeenSector(object) ||
            !(fade > 0.0f) || !IsInViewFrustum(object))
            continue;
        AddOcclusionCandidate(object);
        if (IsOccluded(object))
            continue;
        if (aVisibleSfx.Add(object) == kNotFound)
            continue;
        // Objects and fades are kept in step here in the same way as for projectors.
        if (aSfxFades.Add(fade) == kNotFound)
            aVisibleSfx.RemoveLast();
    }
}

void Renderer::BuildSubsetLists(const Object* camera)
{
    for (Object* shape : aVisibleShapes)
        AddSubsetEntries(camera, shape, FadeOf(shape));
    // Occluders first, then by material sort byte; near to far for opaque subsets, far to near for
    // transparent ones, so that blending sees what lies behind. A device that prefers state sorting
    // gets the opaque subsets of one material together, where they can share a batch.
    const auto order = [](const RenderInfo& a, const RenderInfo& b, bool nearFirst, bool byMaterial)
    {
        if (a.iSortKey != b.iSortKey)
            return a.iSortKey > b.iSortKey;
        if (byMaterial && a.pMaterial != b.pMaterial)
            return std::less<const GFXMaterial*>()(a.pMaterial, b.pMaterial);
        if (a.fDistance2 != b.fDistance2)
            return nearFirst ? a.fDistance2 < b.fDistance2 : a.fDistance2 > b.fDistance2;
        // Ties are common, since all subsets of a shape share one distance. Object and subset
        // index settle them, because std::sort does not keep equal entries in order. Pointers are
        // compared with std::less, which gives a total order where a plain comparison of unrelated
        // pointers need not.
        if (a.pObject != b.pObject)
            return std::less<const Object*>()(a.pObject, b.pObject);
        return a.iSubset < b.iSubset;
    };
    // Without a device the opaque list falls back to near to far within each sort key.
    const bool byMaterial = pDevice && pDevice->GetCaps().bStateSortedOpaqueOrder;
    std::sort(aOpaqueList.begin(), aOpaqueList.end(), [&](const RenderInfo& a, const RenderInfo& b) { return order(a, b, true, byMaterial); });
    std::sort(aTransparentList.begin(), aTransparentList.end(), [&](const RenderInfo& a, const RenderInfo& b) { return order(a, b, false, false); });
}

void Renderer::AddSubsetEntries(const Object* camera, Object* shape, float fade)
{
    const ObjectShapeAttributes* attributes = shape->GetShapeAttributes();
    GFXMeshInstance* instance = attributes ? attributes->GetMeshInstance() : nullptr;
    GFXMesh* mesh = instance ? instance->GetMesh() : nullptr;
    // A shape without a mesh goes on only if it has curves. Past this test attributes is not null,
    // since a mesh can only have come through it.
    if (!mesh && (!attributes || !attributes->GetCurveCount()))
        return;
    const Vector3 cameraPosition = camera->GetTransform().QueryGlobalTranslation();
    // One entry is filled with the values the whole shape shares and then reused for its subsets,
    // so each field that differs between subsets must be set anew on every turn.
    RenderInfo entry;
    entry.pObject = shape;
    entry.pItem = instance;
    entry.fFade = fade;
    // Squared distances sort like real ones and need no root.
    entry.fDistance2 = Squared(shape->GetSphereCenter() - cameraPosition);
    entry.fScreenSize = camera->GetCameraAttributes()->ComputeScreenSize(shape->GetWorldBox());
    for (uint32 i = 0; i < attributes->GetCurveCount(); ++i)
        AddCurve(shape, attributes->GetCurve(i), entry.fScreenSize, fade);
    if (!mesh)
        return;
    const uint8 state = instance->GetState();
    // Skinning can move vertices out of the subset's stored box, so testing that box might drop
    // something visible. The wide box option skips the test as well.
    const bool skipSubsetTest = (state & GFXMeshInstance::kStateSkinningData) || (instance->GetOptions() & ObjectShapeAttributes::kOptionsWideBox);
    const bool occluder = (instance->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder) != 0;
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        const GFXMeshSubset* subset = mesh->GetSubset(i);
        const GFXVertexBuffer* vertices = instance->GetSubsetVertexBuffer(i);
        if (!vertices || !vertices->GetVertexCount() || (!skipSubsetTest && !IsSubsetVisible(shape, subset->GetBoundingBox())))
            continue;
        GFXMaterial* material = instance->GetSubsetMaterial(i) ? instance->GetSubsetMaterial(i) : pDefaultMaterial;
        if (!material)
            continue;
        // CullSubset stands last, so it runs only when the subset has a culling index buffer and
        // the shape's screen size is at least 1. If it returns false, the subset is left out.
        if ((state & GFXMeshInstance::kStateCullingData) && instance->GetCullingIndexBuffer(i) && entry.fScreenSize >= 1.0f &&
            !instance->CullSubset(i, oFrustum, &shape->GetTransform().GetGlobalMatrix()))
            continue;
        entry.pMaterial = material;
        entry.iSubset = i;
        entry.iKind = vertices->GetFormat();
        // Assigned and not or-ed, so the lightmap bit of the previous subset is cleared.
        entry.iFlags = IsBatchable(*instance, *material, i, *vertices, iBatchVertexLimit, fade) ? RenderInfo::kFlagBatchable : 0;
        if ((state & GFXMeshInstance::kStateLightmapUVs) && instance->GetSubsetLightmapUVBuffer(i))
            entry.iFlags |= RenderInfo::kFlagLightmap;
        // Materials carry no sort byte here: the key orders occluders first.
        const bool opaque = IsOpaque(*instance, *material, i, fade);
        // A transparent subset of an occluder gets 0, because it does not hide what lies behind
        // it.
        entry.iSortKey = opaque && occluder ? kOccluderSortKey : 0;
        (opaque ? aOpaqueList : aTransparentList).Add(entry);
    }
}

// Brings the nearest lights to the front but removes none. The cut itself is made in
// AddObjectLights, which stops at iMaxLightsPerView. With no more lights than that, all of them
// fit and the order does not matter.
void Renderer::LimitLights(const Vector3& cameraPosition)
{
    const uint32 count = aVisibleLights.GetCount();
    if (count <= iMaxLightsPerView)
        return;
    // The work array has a fixed size, so at most the first kMaxSortedLights are sorted. Later
    // ones keep their places behind them.
    const uint32 sorted = count < kMaxSortedLights ? count : kMaxSortedLights;
    struct Entry
    {
        float fDistance2;
        Object* pObject;
        GFXLight oLight;
    };
    Entry entries[kMaxSortedLights];
    for (uint32 i = 0; i < sorted; ++i)
    {
        const GFXLight& light = aLights[i];
        const bool directional = light.iKind == ObjectLightAttributes::kKindDirectional;
        const Vector3 position(light.aVector[0], light.aVector[1], light.aVector[2]);
        // Directional lights count as distance 0, which puts them ahead of the lights that lie
        // away from the camera.
        entries[i] = {directional ? 0.0f : Squared(position - cameraPosition), aVisibleLights[i], light};
    }
    std::sort(entries, entries + sorted,
              [](const Entry& a, const Entry& b)
              { return a.fDistance2 != b.fDistance2 ? a.fDistance2 < b.fDistance2 : std::less<const Object*>()(a.pObject, b.pObject); });
    // Object and record are written back together, so index i still names the same light in both
    // arrays.
    for (uint32 i = 0; i < sorted; ++i)
    {
        aVisibleLights[i] = entries[i].pObject;
        aLights[i] = entries[i].oLight;
    }
}

// Gives the device the lights that reach the object, in array order and up to iMaxLightsPerView,
// and returns how many. The box is in the object's own space, while its sphere and the lights are
// in world space.
uint32 Renderer::AddObjectLights(const Object* object, const Box& localBox, uint16 clipMask)
{
    uint32 handed = 0;
    const Vector3& center = object->GetSphereCenter();
    const float radius = object->GetSphereRadius();
    for (uint32 i = 0; i < aLights.GetCount() && handed < iMaxLightsPerView; ++i)
    {
        const GFXLight& record = aLights[i];
        const Object* lightObject = aVisibleLights[i];
        const ObjectLightAttributes* light = lightObject->GetLightAttributes();
        // The mask leaves out the lowest byte, so a light whose three colour channels are 0, such
        // as 0x000000FF, is skipped as adding nothing.
        if (!(record.iColor & 0xFFFFFF00) || (light->GetFlags() & ObjectLightAttributes::kFlagNoObjects) || !(light->GetClipMask() & clipMask) ||
            !light->IsInScope(object))
            continue;
        if (record.iKind != ObjectLightAttributes::kKindDirectional)
        {
            // A point light reaches only the objects of its own branch of the tree.
            if (pViewSectors && !pViewSectors->AreSectorsRelated(lightObject->GetSectorIndex(), object->GetSectorIndex()))
                continue;
            const Vector3 position(record.aVector[0], record.aVector[1], record.aVector[2]);
            const float range = record.fInverseRange > 0.0f ? 1.0f / record.fInverseRange : 0.0f;
            const float reach = range + radius;
            // Spheres that only touch do not count: with range 4 and radius 1, a light at distance
            // 5 is left out.
            if (Squared(position - center) >= reach * reach)
                continue;
            // A light whose range covers the object's centre is accepted at once. The box test is
            // for those that reach the sphere but not the centre.
            if (Squared(position - center) > range * range)
            {
                // Near a long box the light may reach the faces but not the centre: it must lie within
                // the range of every face plane.
                const Transform& transform = object->GetTransform();
                const float* axes = transform.GetGlobalAxes();
                bool within = true;
                for (uint32 axis = 0; axis < 3 && within; ++axis)
                {
                    // The direction is brought to unit length so that the projections below are
                    // world distances, comparable with the range even when the object is scaled.
                    const Vector3 direction = Vector3(axes[3 * axis], axes[3 * axis + 1], axes[3 * axis + 2]).GetNormalized();
                    Vector3 low = localBox.oMin, high = localBox.oMax;
                    transform.LocalToGlobal(low, true, true, true, true);
                    transform.LocalToGlobal(high, true, true, true, true);
                    const float along = position.x * direction.x + position.y * direction.y + position.z * direction.z;
                    const float lowPlane = low.x * direction.x + low.y * direction.y + low.z * direction.z;
                    const float highPlane = high.x * direction.x + high.y * direction.y + high.z * direction.z;
                    const float minPlane = lowPlane < highPlane ? lowPlane : highPlane, maxPlane = lowPlane < highPlane ? highPlane : lowPlane;
                    // The light may lie between the two face planes or up to the range beyond
                    // either. With planes at 2 and 6 and a range of 3, a light at 8.5 passes and
                    // one at 10 fails.
                    within = along - maxPlane <= range && minPlane - along <= range;
                }
                if (!within)
                    continue;
            }
        }
        pDevice->AddLight(&record);
        ++handed;
    }
    return handed;
}

// A box has no object behind it, so clip mask, scope and sectors are not tested. Every light that
// reaches the box is given to the device, without the limit AddObjectLights keeps.
uint32 Renderer::AddBoxLights(const Box& box)
{
    uint32 handed = 0;
    for (uint32 i = 0; i < aLights.GetCount(); ++i)
    {
        const GFXLight& record = aLights[i];
        if (!(record.iColor & 0xFFFFFF00) || (aVisibleLights[i]->GetLightAttributes()->GetFlags() & ObjectLightAttributes::kFlagNoBoxes))
            continue;
        if (record.iKind != ObjectLightAttributes::kKindDirectional)
        {
            // The distance outside the box, axis by axis: 0 along an axis the light lies within.
            const Vector3 position(record.aVector[0], record.aVector[1], record.aVector[2]);
            const auto within = [](float value, float low, float high) { return std::max(low, std::min(value, high)); };
            // Clamping gives the nearest point of the box: if it spans 0 to 10 in x, a light at 13
            // is measured from 10, so that axis adds a distance of 3.
            const Vector3 nearest(within(position.x, box.oMin.x, box.oMax.x), within(position.y, box.oMin.y, box.oMax.y),
                                  within(position.z, box.oMin.z, box.oMax.z));
            const float range = record.fInverseRange > 0.0f ? 1.0f / record.fInverseRange : 0.0f;
            // A light exactly at its range still counts, and one with range 0 counts only when it
            // lies in or on the box.
            if (Squared(position - nearest) > range * range)
                continue;
        }
        pDevice->AddLight(&record);
        ++handed;
    }
    return handed;
}

bool Renderer::AddObjectProjectors(const Object* object, uint16 clipMask) { return AddProjectorsOfBox(object->GetWorldBox(), object, clipMask); }

// The null object marks a bare box. The no-terrain flag is then tested instead of the object
// rules, and the mask is not read.
bool Renderer::AddBoxProjectors(const Box& box) { return AddProjectorsOfBox(box, nullptr, 0xFFFF); }

// Tests the visible projectors against the box and gives the device a record for each that falls
// on it. The result says whether there was at least one, which vegetation drawing stores as its
// projector switch.
bool Renderer::AddProjectorsOfBox(const Box& box, const Object* object, uint16 clipMask)
{
    bool handed = false;
    for (uint32 i = 0; i < aVisibleProjectors.GetCount(); ++i)
    {
        const Object* projectorObject = aVisibleProjectors[i];
        const ObjectProjectorAttributes* projector = projectorObject->GetProjectorAttributes();
        const uint32 flags = projector->GetFlags();
        if (object ? !ReachesObject(*projectorObject, object, clipMask) : (flags & ObjectProjectorAttributes::kFlagNoTerrain) != 0)
            continue;
        const GFXMapKind kind = GFXMapKind(projector->GetMapKind());
        // The texture is looked up for the current device time, as the map may be of a kind that
        // plays. Without a texture the projector is skipped.
        const GFXTexture* texture = GFXMaterialMaps::GetTexture(projector->GetMap(), kind, pDevice->GetDeviceTime());
        // The world boxes are compared first, and the projector's frustum is tested only for those
        // that overlap.
        if (!texture || !box.Overlaps(projectorObject->GetWorldBox()) || !projector->GetFrustum().IsBoxVisible(box))
            continue;
        const Box& area = projectorObject->GetWorldBox();
        const uint32 color = projector->GetColor();
        // Scales the opacity byte alone: 0xFFFFFF80 at fade 0.5 gives 128 * 0.5 = 64, hence
        // 0xFFFFFF40. The clamp in the next step keeps the result within its byte, so it cannot
        // spill into the colour above.
        const float opacity = float(color & 0xFF) * aProjectorFades[i];
        const uint32 faded = (color & 0xFFFFFF00) | uint32(opacity < 0.0f ? 0.0f : (opacity > 255.0f ? 255.0f : opacity));
        // The block takes the bit patterns of the six floats and not their rounded values: 1.0 is
        // stored as 0x3F800000.
        GFXProjector record = {.aBlock = {std::bit_cast<uint32>(area.oMin.x), std::bit_cast<uint32>(area.oMin.y), std::bit_cast<uint32>(area.oMin.z),
                                          std::bit_cast<uint32>(area.oMax.x), std::bit_cast<uint32>(area.oMax.y), std::bit_cast<uint32>(area.oMax.z)},
                               .mMatrix = projectorObject->GetTransform().GetInverseGlobalMatrix(),
                               .mProjection = projector->GetProjectionMatrix(),
                               .fMinClipDistance = projector->GetMinClipDistance(),
                               .fMaxClipDistance = projector->GetMaxClipDistance(),
                               .iColor = faded,
                               .iMode = projector->GetMode(),
                               .iMapKind = uint8(kind),
                               .pTexture = &texture->GetDeviceObject()};
        pDevice->AddProjector(record);
        handed = true;
    }
    return handed;
}
}
