/*
 * Turns an object's placement and lens settings into view, projection and frustum, and keeps the
 * camera's post-effect settings, maps and occlusion queries. Two flag bits drive the lazy work:
 * setters mark the projection out of date, UpdateProjection rebuilds it and marks the view
 * projection, and OnObjectUpdate rebuilds that together with its inverse, the frustum and the
 * screen size factor. A changed setting therefore shows in the matrices only after the next
 * UpdateProjection. Load, Save and Copy handle the settings, not the derived matrices.
 */
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <cmath>
#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
// The first record version that holds each group of fields. A version 30 record has the projection
// and the render map, but no post effects and no velocity blur.
constexpr uint32 kVersionProjection = 19;
constexpr uint32 kVersionRenderMap = 27;
constexpr uint32 kVersionPostEffects = 36;
constexpr uint32 kVersionVelocityBlur = 39;

// Shared by all cameras, and null until a device is set.
ObjectCameraAttributes::Device* pCameraDevice = nullptr;

// Differences below 1e-6 count as none. The values compared against are replaced only when a
// change is found, so a slow drift adds up until it passes the limit.
bool Differs(float a, float b) { return std::fabs(a - b) >= 1e-6f; }
bool Differs(const Vector3& a, const Vector3& b) { return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z); }
bool Differs(const Quaternion& a, const Quaternion& b) { return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z) || Differs(a.w, b.w); }

// m followed by n.
void Follow(Matrix44& m, const Matrix44& n) { m.Multiply(n, m); }
}

void ObjectCameraAttributes::SetDevice(Device* device) { pCameraDevice = device; }

Frustum ObjectCameraAttributes::MakeInitialFrustum()
{
    Frustum frustum;
    for (Plane& plane : frustum.aPlanes)
        plane = Plane(0.0f, 1.0f, 0.0f, 0.0f);
    return frustum;
}

ObjectCameraAttributes::~ObjectCameraAttributes()
{
    // Setting null gives up the reference held on each resource.
    SetRenderMap(nullptr);
    SetDistortionMap(nullptr, kDistortionMapNone);
    SetDistortionMesh(nullptr);
    ClearOcclusionData();
}

// Settings -----------------------------------------------------------------------------------------

void ObjectCameraAttributes::SetFrustumMargins(float left, float right, float top, float bottom)
{
    aFrustumMargins[0] = left;
    aFrustumMargins[1] = right;
    aFrustumMargins[2] = top;
    aFrustumMargins[3] = bottom;
    // The frustum is rebuilt from them; a camera that does not move would otherwise never take them.
    iFlags |= kFlagViewProjectionOutOfDate;
}

void ObjectCameraAttributes::SetRenderMap(Resource* renderMap) { HoldReference(pRenderMap, renderMap); }

void ObjectCameraAttributes::SetDistortionMesh(Resource* mesh) { HoldReference(pDistortionMesh, mesh); }

// A texture and a pixel map take the one map slot in turn.
void ObjectCameraAttributes::SetDistortionMap(Resource* map, uint8 kind)
{
    // The same map under another kind still goes through, so that the kind is updated. A null map
    // has no kind to compare.
    if (map == pDistortionMap && (!map || kind == iDistortionMapKind))
        return;
    HoldReference(pDistortionMap, map);
    iDistortionMapKind = map ? kind : kDistortionMapNone;
}

void ObjectCameraAttributes::ClearOcclusionData()
{
    // The pool lists every query made for the camera, so the ids go to the device before the list
    // is emptied.
    if (pCameraDevice)
        for (uint32 id : oOcclusionData.aQueryPool)
            pCameraDevice->DestroyOcclusionQuery(id);
    oOcclusionData.aQueryPool.RemoveAll();
    oOcclusionData.aCandidates.RemoveAll();
    oOcclusionData.oHiddenObjects.RemoveAll();
    oOcclusionData.oIssuedQueries.RemoveAll();
    oOcclusionData.bRequested = oOcclusionData.bPending = 0;
    // The index points into the issued queries, which have just been emptied.
    oOcclusionData.iResumeIndex = 0;
}

// Matrices -----------------------------------------------------------------------------------------

void ObjectCameraAttributes::BuildProjection(Matrix44& matrix, float a, float farDistance) const
{
    const float* w = aProjectionWindow;
    // A window other than the full view (0, 0, 1, 1) takes precedence: the stereo and projection
    // shifts are then not applied.
    if (w[0] != 0.0f || w[1] != 0.0f || w[2] != 1.0f || w[3] != 1.0f)
        matrix.CreatePerspectiveProjectionOffset(a, fFieldOfView, fNearDistance, farDistance, w[0], w[1], w[2], w[3]);
    else if (std::fabs(aStereoShift[0]) >= 1e-6f)
    {
        matrix.CreatePerspectiveProjectionShifted(a, fFieldOfView, fNearDistance, farDistance, aStereoShift[0], aStereoShift[1]);
        if (std::fabs(aProjectionShift[0]) >= 1e-6f || std::fabs(aProjectionShift[1]) >= 1e-6f)
        {
            Matrix44 shift;
            shift.SetRow(3, Vector3(aProjectionShift[0], aProjectionShift[1], 0.0f));
            // The shift comes after the projection, so it moves the projected image and not the
            // scene in front of the camera.
            Follow(matrix, shift);
        }
    }
    else
        matrix.CreatePerspectiveProjection(a, fFieldOfView, fNearDistance, farDistance, false);

    // Other angles, 0 among them, leave the image unturned. The turn is about z and in radians:
    // -90 becomes minus half pi.
    if (iScreenRotation == 180 || iScreenRotation == 90 || iScreenRotation == -90)
    {
        const float angle = iScreenRotation == 180 ? std::numbers::pi_v<float> : float(iScreenRotation) * std::numbers::pi_v<float> / 180.0f;
        Quaternion rotation;
        rotation.SetEuler(0.0f, 0.0f, angle);
        Matrix44 turn;
        turn.CreateTranslationRotation(Vector3(0.0f, 0.0f, 0.0f), rotation);
        Follow(matrix, turn);
    }
}

void ObjectCameraAttributes::UpdateProjection(float aspectRatio, int16 screenRotation)
{
    // The first call builds the projection even for aspect 1 and rotation 0, which match the
    // initial values, because both flags start set.
    if (screenRotation != iScreenRotation || Differs(aspectRatio, fLastAspectRatio))
    {
        iScreenRotation = screenRotation;
        fLastAspectRatio = aspectRatio;
        iFlags |= kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
    }
    if (iFlags & kFlagProjectionOutOfDate)
    {
        // An aspect of 1.6 becomes 0.625 on a screen turned by 90 or -90; one near zero becomes 0
        // instead of being divided by.
        float a = aspectRatio;
        // A screen turned a quarter swaps width and height.
        if (screenRotation == 90 || screenRotation == -90)
            a = std::fabs(a) < 1e-6f ? 0.0f : 1.0f / a;
        // The vertical field of view widened by the aspect: with the default 0.3839724, aspect 1.6
        // and scale 1 this is about 0.614.
        const float x = a * fFieldOfView * fAspectRatioScale;
        BuildProjection(oProjection, x, fFarDistance);
        // Same lens with twice the far distance: 2000 for the default 1000.
        BuildProjection(oFarProjection, x, fFarDistance * 2.0f);
        iFlags = (iFlags & ~kFlagProjectionOutOfDate) | kFlagViewProjectionOutOfDate;
    }
    // Called directly so that the matrices and frustum are current on return, even if the object
    // has not moved.
    OnObjectUpdate();
}

void ObjectCameraAttributes::OnObjectUpdate()
{
    if (const Object* owner = GetOwner())
    {
        const Transform& transform = owner->GetTransform();
        const Vector3 position = transform.QueryGlobalTranslation();
        const Quaternion rotation = transform.QueryGlobalRotation();
        const Vector3& scale = transform.GetScale();
        if (Differs(position, oLastPosition) || Differs(rotation, oLastRotation) || Differs(scale, oLastScale))
        {
            // The view undoes the object's placement. For a unit quaternion the conjugate is the
            // inverse, and the position is negated and turned into the camera's axes: a camera at
            // (0, 0, 5) without rotation gets the translation (0, 0, -5).
            const Quaternion inverse = rotation.GetConjugate();
            oView.CreateTranslationRotation(-(position * inverse), inverse);
            oView.SetRow(0, oView.GetRow(0) * scale.x);
            oView.SetRow(1, oView.GetRow(1) * scale.y);
            oView.SetRow(2, oView.GetRow(2) * scale.z);
            // Inverted after the rows are scaled, so that the two matrices stay a matching pair.
            oInverseView.Invert(oView);
            oLastPosition = position;
            oLastRotation = rotation;
            oLastScale = scale;
            iFlags |= kFlagViewProjectionOutOfDate;
        }
    }
    if (!(iFlags & kFlagViewProjectionOutOfDate))
        return;
    // The inverse and the frustum below are taken from this product, so it has to come first.
    oViewProjection.Multiply(oProjection, oView);
    oInverseViewProjection.Invert(oViewProjection);
    // With the default field of view of 0.3839724 the tangent is about 0.404, the width factor
    // 0.808 and the screen size factor 1.24.
    fViewWidthFactor = 2.0f * std::tan(fFieldOfView);
    fScreenSizeFactor = fViewWidthFactor < 1e-6f ? 0.0f : 1.0f / fViewWidthFactor;
    oFrustum.SetFromMatrix(oViewProjection);
    // Margins widen the culling volume: left, right, top and bottom move planes 1, 0, 3 and 2.
    constexpr uint32 kMarginPlanes[4] = {Frustum::kPlaneLeft, Frustum::kPlaneRight, Frustum::kPlaneTop, Frustum::kPlaneBottom};
    // SetFromMatrix has just written the planes afresh, so margins do not pile up from one rebuild
    // to the next. Zero and negative margins change nothing.
    for (uint32 i = 0; i < 4; ++i)
        if (aFrustumMargins[i] > 1e-6f)
            oFrustum.aPlanes[kMarginPlanes[i]].d += aFrustumMargins[i];
    iFlags &= ~kFlagViewProjectionOutOfDate;
}

float ObjectCameraAttributes::ComputeScreenSize(const Box& box) const
{
    // The box is measured by the sphere around it: sides 2, 2 and 1 have a diagonal of 3, hence a
    // radius of 1.5.
    return ComputeScreenSize(Sphere((box.oMin + box.oMax) * 0.5f, (box.oMax - box.oMin).GetLength() * 0.5f));
}

float ObjectCameraAttributes::ComputeScreenSize(const Sphere& sphere) const
{
    const Object* owner = GetOwner();
    if (!owner)
        return 0.0f;
    const float distance = (sphere.oCenter - owner->GetTransform().QueryGlobalTranslation()).GetLength();
    // The diameter over the distance, times the factor from the last rebuild: radius 1 at distance
    // 10 with factor 1.24 gives 0.248.
    const float size = sphere.fRadius * 2.0f * (distance < 1e-6f ? 0.0f : 1.0f / distance) * fScreenSizeFactor;
    return size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
}

bool ObjectCameraAttributes::ComputeBoundingBox(Box& box) const
{
    box = Box();
    return true;
}

// Records ------------------------------------------------------------------------------------------

bool ObjectCameraAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    // Fields missing from an older record keep the values they had. The order of reading has to
    // match the order in Save.
    if (version >= kVersionProjection)
    {
        file >> fFieldOfView >> fNearDistance >> fFarDistance;
        iFlags |= kFlagProjectionOutOfDate;
    }
    if (version >= kVersionRenderMap)
    {
        String name;
        file >> name;
        if (Resource* renderMap = LoadRenderMap(name))
        {
            SetRenderMap(renderMap);
            // SetRenderMap holds a reference of its own, so the one from LoadRenderMap is given
            // back. If no map was loaded, the current one stays and the load still succeeds.
            renderMap->Release();
        }
    }
    if (version >= kVersionPostEffects)
    {
        file >> fMotionBlurFactor >> fDepthBlurFactor >> fDepthBlurFocusRangeMin >> fDepthBlurFocusRangeMax;
        file >> fDistortionFactor >> fDistortionAmplitude >> fDistortionFrequency >> fDistortionTiling;
        if (fDepthBlurFocusRangeMin > kFocusRangeLimit)
            fDepthBlurFocusRangeMin = kFocusRangeLimit;
        if (fDepthBlurFocusRangeMax > kFocusRangeLimit)
            fDepthBlurFocusRangeMax = kFocusRangeLimit;
    }
    if (version >= kVersionVelocityBlur)
        file >> fVelocityBlurFactor;
    file.EndReadSection();
    return true;
}

bool ObjectCameraAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // Save writes all groups without a version test, so a field added here needs a new version
    // constant in Load. No map is written as an empty name, which loads without a warning.
    file << fFieldOfView << fNearDistance << fFarDistance << (pRenderMap ? pRenderMap->GetName() : String());
    file << fMotionBlurFactor << fDepthBlurFactor << fDepthBlurFocusRangeMin << fDepthBlurFocusRangeMax;
    file << fDistortionFactor << fDistortionAmplitude << fDistortionFrequency << fDistortionTiling << fVelocityBlurFactor;
    return file.EndWriteSection();
}

bool ObjectCameraAttributes::Copy(const Object* source)
{
    const ObjectCameraAttributes* other = source ? source->GetCameraAttributes() : nullptr;
    if (!other || other == this)
        return true;
    fFieldOfView = other->fFieldOfView;
    fNearDistance = other->fNearDistance;
    fFarDistance = other->fFarDistance;
    // The fields are assigned without their setters, so the projection is marked here. The
    // matrices are not copied; they depend on this object's own placement.
    iFlags |= kFlagProjectionOutOfDate;
    SetRenderMap(other->pRenderMap);
    fVelocityBlurFactor = other->fVelocityBlurFactor;
    fMotionBlurFactor = other->fMotionBlurFactor;
    fDepthBlurFactor = other->fDepthBlurFactor;
    fDepthBlurFocusRangeMin = other->fDepthBlurFocusRangeMin;
    fDepthBlurFocusRangeMax = other->fDepthBlurFocusRangeMax;
    fDistortionFactor = other->fDistortionFactor;
    fDistortionAmplitude = other->fDistortionAmplitude;
    fDistortionFrequency = other->fDistortionFrequency;
    fDistortionTiling = other->fDistortionTiling;
    fDistortionMapFactor = other->fDistortionMapFactor;
    fDistortionMapAmplitude = other->fDistortionMapAmplitude;
    for (uint32 i = 0; i < 2; ++i)
    {
        aDistortionMapUVOffset[i] = other->aDistortionMapUVOffset[i];
        aDistortionMapUVScale[i] = other->aDistortionMapUVScale[i];
        aDistortionMapAddressingModes[i] = other->aDistortionMapAddressingModes[i];
    }
    return true;
}

bool ObjectCameraAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const
{
    if (!pRenderMap || (type != GFXRenderMap::kResourceType && type != ResourceKind::kAny))
        return false;
    if (filtered && !pRenderMap->TestStateFlags(false))
        return false;
    ResourceRef ref;
    ref.iType = uint8(GFXRenderMap::kResourceType);
    ref.sName = pRenderMap->GetName();
    // True only if the map was newly added; one already in the list gives false.
    return refs.Find(ref) == kNotFound && refs.Add(ref) != kNotFound;
}
}
