/*
 * Turns the lists of lights, casters and receivers into the shadow sources that are drawn for a
 * view. PrepareSources stores the camera's position, direction and shortened frustum, which the
 * later steps read, then measures casters, drops lights that miss the screen and builds the
 * sources. Each directional light gets a clip frustum, its own caster list and a run of splits;
 * buffers and receivers are assigned once all sources are known. A step that returns false ends
 * the preparation, and the view gets no shadows.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Foundation/SweptSphere.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <algorithm>
#include <functional>

namespace Quorin::EngineCore
{
namespace
{
// How far the caster test follows a shadow away from its caster.
constexpr float kShadowReach = 1000.0f;
// Light flags: which kinds of caster the light ignores, and how its hierarchy limits them.
constexpr uint32 kFlagIgnoresShapes = 0x40;
constexpr uint32 kFlagIgnoresTerrain = 0x80;
// The two bits combine: 0x08 admits the light's parent, 0x10 what lies below the parent, 0x18
// both. With neither set the hierarchy limits nothing.
constexpr uint32 kHierarchyMask = 0x18;
constexpr uint32 kHierarchyParent = 0x08;
constexpr uint32 kHierarchyBelowParent = 0x10;

constexpr float kUnbounded = RendererShadowManager::kBoundsStart;
// Minimum and maximum are swapped, so the first box merged in sets all the bounds.
const Box kEmptyBounds(Vector3(kUnbounded, kUnbounded, kUnbounded), Vector3(-kUnbounded, -kUnbounded, -kUnbounded));

// Cameras and lights both face along their negative z axis, so the callers negate this to get a
// direction.
Vector3 GlobalZAxis(const Object* object) { return Vector3(0.0f, 0.0f, 1.0f) * object->GetTransform().QueryGlobalRotation(); }

// Points on the box's faces count as inside.
bool Contains(const Box& box, const Vector3& p)
{
    return p.x >= box.oMin.x && p.x <= box.oMax.x && p.y >= box.oMin.y && p.y <= box.oMax.y && p.z >= box.oMin.z && p.z <= box.oMax.z;
}

// The bounds of the objects' world boxes; the empty bounds for none.
template <typename List, typename Get>
Box MergeWorldBoxes(const List& list, Get&& get)
{
    Box bounds = kEmptyBounds;
    for (const auto& item : list)
        bounds.Merge(get(item)->GetWorldBox());
    return bounds;
}
}

// Turns a clip rectangle by the screen's rotation and keeps the smaller coordinates first. At 90
// degrees a point (x, y) goes to (y, -x), so the left half {-1, -1, 0, 1} becomes the upper half
// {-1, 0, 1, 1}. An angle that is not listed leaves the rectangle unturned.
void RendererShadowManager::RotateClipRectangle(const float* r, int32 rotation, float* out)
{
    // All four values are read before any is written, so r and out may be the same array.
    const float x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    const auto set = [out](float a, float b, float c, float d)
    {
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = d;
    };
    if (rotation == -450 || rotation == -90 || rotation == 270)
        set(-y1, x0, -y0, x1);
    else if (rotation == -270 || rotation == 90 || rotation == 450)
        set(y0, -x1, y1, -x0);
    else if (rotation == -180 || rotation == 180 || rotation == 540)
        set(-x1, -y1, -x0, -y0);
    else
        set(x0, y0, x1, y1);
}

// Returns true when at least one source is ready to draw and a receiver subset was found. A null
// camera or an empty list of lights, casters or receivers gives false, as does a device without
// dynamic shadows.
bool RendererShadowManager::PrepareSources(Object* camera)
{
    ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    const GFXDevice* device = GetDevice();
    if (!bEnabled || !attributes || !device || !device->IsInitialized() || !aCasters.GetCount() || !aReceivers.GetCount() || !aLights.GetCount())
        return false;
    if (!device->SupportsDynamicShadows())
    {
        if (!bReportedUnsupported)
            Log::Message(LogCategory::kRendering, "Dynamic shadows need the OpenGL ES 2.0 back end: none are drawn");
        // The flag limits the message to one, since this would otherwise be logged for every view.
        bReportedUnsupported = true;
        return false;
    }
    if (!UpdateConfiguration())
        return false;
    pCamera = camera;
    oViewFrustum = attributes->GetFrustum();
    vCameraPosition = camera->GetTransform().QueryGlobalTranslation();
    const Vector3 z = GlobalZAxis(camera);
    vCameraForward = z * -1.0f;
    oShadowFrustum = oViewFrustum;
    const float near = attributes->GetNearDistance(), far = attributes->GetFarDistance();
    // Shadows end at the camera's far plane or fMaxDistance beyond the near plane, whichever is
    // closer. Near 0.5 and a maximum of 100 give 100.5 for a far distance of 1000, but 50 for a
    // far distance of 50.
    const float reach = far < near + fMaxDistance ? far : near + fMaxDistance;
    const Vector3 normal = z.GetNormalized();
    const Vector3 through = vCameraPosition + vCameraForward * reach;
    // The normal points back at the camera, so points in front of the new far plane have positive
    // distances. For a camera at the origin looking down negative z with a reach of 100, z = -40
    // gives 60 and z = -120 gives -20.
    oShadowFrustum.aPlanes[Frustum::kPlaneFar] = Plane(normal.x, normal.y, normal.z, -Dot(normal, through));
    // The order matters: BuildShadowSources filters by the screen sizes and sizes its records by
    // the lights that CullLights leaves.
    return ComputeReceiverBounds() && ComputeCasterScreenSizes() && CullLights() && BuildShadowSources();
}

bool RendererShadowManager::ComputeReceiverBounds()
{
    oReceiverBounds = MergeWorldBoxes(aReceivers, [](Object* receiver) { return receiver; });
    return aReceivers.GetCount() != 0;
}

// Measured once per view rather than per light; CollectShadowCasters later compares the sizes with
// fMinCasterScreenSize.
bool RendererShadowManager::ComputeCasterScreenSizes()
{
    const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    for (ShadowCaster& caster : aCasters)
        caster.fScreenSize = camera->ComputeScreenSize(caster.pObject->GetWorldBox());
    return aCasters.GetCount() != 0;
}

// Compacts aLights in place, keeping its order, and so removes the culled lights from the list
// itself. A rectangle that merely touches a screen edge, such as one starting at x = 1.0, is
// dropped.
bool RendererShadowManager::CullLights()
{
    uint32 kept = 0;
    for (uint32 i = 0; i < aLights.GetCount(); ++i)
    {
        const float* r = aLights[i]->GetLightAttributes()->GetShadowClipRectangle();
        if (!(r[0] >= 1.0f || r[1] >= 1.0f || r[2] <= -1.0f || r[3] <= -1.0f))
            aLights[kept++] = aLights[i];
    }
    while (aLights.GetCount() > kept)
        aLights.RemoveLast();
    return kept != 0;
}

// Fills one record for each directional light that has casters and splits. iSourceCount, not the
// size of aSources, tells how many records are in use, because the array grows and is not shrunk
// here.
bool RendererShadowManager::BuildShadowSources()
{
    // Six records a light: a point light would need one per cube face.
    const uint32 wanted = aLights.GetCount() * 6;
    // All growth happens before the loop, so the reference to a record taken inside it stays
    // valid.
    if (aSources.GetCount() < wanted && aSources.AddEmpty(wanted - aSources.GetCount()) == kNotFound)
        return false;
    iSourceCount = 0;
    const GFXDevice* device = GetDevice();
    const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    for (Object* light : aLights)
    {
        const ObjectLightAttributes* attributes = light->GetLightAttributes();
        // Point lights throw no shadow on the OpenGL ES back ends.
        if (attributes->GetKind() != ObjectLightAttributes::kKindDirectional)
            continue;
        // The record is claimed only by the increment at the end. If the light turns out to cast
        // nothing, the next light overwrites it.
        ShadowSource& source = aSources[iSourceCount];
        source.pLight = light;
        source.iKind = kSourceDirectional;
        source.fRange = attributes->GetWorldScale();
        RotateClipRectangle(attributes->GetShadowClipRectangle(), device ? device->GetScreenRotation() : 0, source.aClipRectangle);
        ComputeLightClipFrustum(source);
        const Transform& transform = light->GetTransform();
        source.vPosition = transform.QueryGlobalTranslation();
        source.qRotation = transform.QueryGlobalRotation();
        source.vDirection = GlobalZAxis(light) * -1.0f;
        // The receivers' draw takes the light's direction in view space, while the caster tests
        // use the world direction.
        source.vViewDirection = camera->GetViewMatrix().TransformVector(source.vDirection).GetNormalized();
        source.iSplitCount = 1;
        // Marks the buffer as unassigned until AssignShadowBuffers sets it.
        source.aBufferIndices[0] = ~0u;
        if (PrepareDirectionalSource(source))
            ++iSourceCount;
    }
    // Buffers come before receivers, because CollectReceivers looks up each source's first buffer.
    return iSourceCount != 0 && AssignShadowBuffers() && CollectReceivers();
}

// Narrows the shadow frustum to the light's clip rectangle. The first four planes are replaced by
// planes through the camera and the rectangle's edges, and the others are kept. oShadowFrustum and
// the rotated rectangle must be set beforehand.
void RendererShadowManager::ComputeLightClipFrustum(ShadowSource& source) const
{
    source.oClipFrustum = oShadowFrustum;
    const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    const float near = camera->GetNearDistance();
    const float* r = source.aClipRectangle;
    const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    Vector3 world[4];
    for (uint32 i = 0; i < 4; ++i)
        world[i].Project(camera->GetInverseViewProjectionMatrix(), Vector3(corners[i][0], corners[i][1], near));
    Vector3 inside;
    // A point in the middle of the rectangle, used below to tell the inner side of each plane.
    inside.Project(camera->GetInverseViewProjectionMatrix(), Vector3((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f, near));
    for (uint32 i = 0; i < 4; ++i)
    {
        // Neighbouring corners and the camera position span each side plane; the modulo pairs the
        // last corner with the first.
        Vector3 normal = Cross(world[i] - vCameraPosition, world[(i + 1) % 4] - vCameraPosition).GetNormalized();
        // Facing the rectangle's middle, whichever way the corners turn.
        if (Dot(normal, inside - vCameraPosition) < 0.0f)
            normal = normal * -1.0f;
        source.oClipFrustum.aPlanes[i] = Plane(normal.x, normal.y, normal.z, -Dot(normal, vCameraPosition));
    }
}

// Collects the casters before the bounds, and the bounds before the range and the splits, since
// each step builds on the one before. False means that the light draws nothing in this view.
bool RendererShadowManager::PrepareDirectionalSource(ShadowSource& source)
{
    if (!CollectShadowCasters(source) || !ComputeCasterBounds(source))
        return false;
    ComputeSourceRange(source);
    ComputeSplitDistances(iCascadeCount, source.fRangeStart, source.fRangeEnd, source.aSplitDistances);
    source.iSplitCount = 0;
    // Stops at the first split that fails, so the valid splits are always numbered from 0 without
    // gaps. With four cascades and a failure at split 2, the count is 2 and split 3 is not tried.
    for (uint32 split = 0; split < iCascadeCount && ComputeSplit(source, split); ++split)
        ++source.iSplitCount;
    // A view whose first split has no corners casts nothing.
    return source.iSplitCount != 0;
}

// Filters aCasters by screen size, kind, layer, hierarchy and relevance to the view, cheap tests
// first. Returns false when no caster is left.
bool RendererShadowManager::CollectShadowCasters(ShadowSource& source)
{
    source.aCasters.RemoveAll(false);
    const ObjectLightAttributes* light = source.pLight->GetLightAttributes();
    const uint32 flags = light->GetFlags();
    // Without a parent, a light whose hierarchy bits are set gets no casters, because none of the
    // tests below can then succeed.
    const Object* parent = (source.pLight->GetFlags() & Object::kFlagHasParent) ? source.pLight->GetParent() : nullptr;
    for (const ShadowCaster& caster : aCasters)
    {
        if (caster.fScreenSize < fMinCasterScreenSize || (flags & (caster.iKind == kCasterTerrain ? kFlagIgnoresTerrain : kFlagIgnoresShapes)) ||
            !(caster.iLayerMask & light->GetClipMask()))
            continue;
        const uint32 hierarchy = flags & kHierarchyMask;
        if ((hierarchy == kHierarchyParent && caster.pObject != parent) ||
            (hierarchy == kHierarchyBelowParent && !(parent && parent->IsAncestorOf(caster.pObject))) ||
            (hierarchy == kHierarchyMask && !(parent && (caster.pObject == parent || parent->IsAncestorOf(caster.pObject)))))
            continue;
        if (IsCasterRelevant(source, caster))
            source.aCasters.Add(caster.pObject);
    }
    if (!source.aCasters.GetCount())
        return false;
    // Casters of one mesh in a row; occluders first.
    const auto instance = [](const Object* object) { return object->GetShapeAttributes()->GetMeshInstance(); };
    std::sort(source.aCasters.begin(), source.aCasters.end(),
              [&instance](const Object* a, const Object* b)
              {
                  const bool firstA = (instance(a)->GetOptions() & 0x1) != 0;
                  const bool firstB = (instance(b)->GetOptions() & 0x1) != 0;
                  if (firstA != firstB)
                      return firstA;
                  // std::greater orders pointers to unrelated objects consistently, which the
                  // plain operator does not promise and std::sort needs.
                  return std::greater<const void*>()(instance(a)->GetMesh(), instance(b)->GetMesh());
              });
    return true;
}

// Decides whether a caster's shadow can reach the view. A caster that is itself out of sight may
// still throw one into it, so failing the first tests does not rule it out.
bool RendererShadowManager::IsCasterRelevant(const ShadowSource& source, const ShadowCaster& caster) const
{
    const Box& box = caster.pObject->GetWorldBox();
    const Vector3 center = (box.oMin + box.oMax) * 0.5f;
    bool inside = true;
    // Tests just the centre of the box, as a quick way to accept most of what is plainly in view;
    // a centre outside leads to the tests below.
    for (const Plane& plane : oShadowFrustum.aPlanes)
        inside = inside && plane.GetDistance(center) >= 0.0f;
    if (inside || Contains(box, vCameraPosition))
        return true;
    // The shadow runs along the light from the caster's sphere into the view.
    const Vector3& sphere = caster.pObject->GetSphereCenter();
    // The sphere is swept along the light for kShadowReach, so a caster behind the camera is kept
    // if its shadow falls forward into the frustum.
    return oShadowFrustum.IsSweptSphereVisible(SweptSphere(sphere, sphere + source.vDirection * kShadowReach, caster.pObject->GetSphereRadius()));
}

// Covers this source's casters alone and overwrites the bounds of the previous source, so they
// must be used before the next light is prepared.
bool RendererShadowManager::ComputeCasterBounds(const ShadowSource& source)
{
    oCasterBounds = MergeWorldBoxes(source.aCasters, [](Object* caster) { return caster; });
    return source.aCasters.GetCount() != 0;
}
}
