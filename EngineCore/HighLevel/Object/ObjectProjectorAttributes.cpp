/*
 * Keeps a projector's lens settings, the map it projects, and the projection matrix and frustum
 * derived from them. Control runs one way: a setter changes a value, UpdateProjection rebuilds the
 * matrix, BuildFrustum combines it with the owner's transform, and ComputeBoundingBox reads the
 * frustum's planes. Code that writes the settings directly, as Load does, must call
 * UpdateProjection afterwards. The map is held by one reference, which SetMap or Load takes and
 * ClearMap gives back.
 */
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// The resource kind of each map kind.
constexpr uint32 kMapResourceTypes[] = {ResourceKind::kNone,       ResourceKind::kTexture, ResourceKind::kTextureClip,
                                        ResourceKind::kRenderMap,  ResourceKind::kMovie,   ResourceKind::kPixelMap};
}

// Gives the frustum planes before any projection has been built.
ObjectProjectorAttributes::ObjectProjectorAttributes() : oFrustum(ObjectCameraAttributes::MakeInitialFrustum()) {}

// Map kinds come from files too, so one beyond the table answers 0, which Load takes as no
// resource to fetch.
uint32 ObjectProjectorAttributes::GetResourceType(uint8 mapKind) { return mapKind < std::size(kMapResourceTypes) ? kMapResourceTypes[mapKind] : 0; }

// Maps -------------------------------------------------------------------------------------------

void ObjectProjectorAttributes::ClearMap()
{
    // The members are cleared before the release, so that whatever the release sets off no longer
    // finds the map here.
    Resource* map = pMap;
    pMap = nullptr;
    iMapKind = kMapNone;
    if (map)
        map->Release();
}

void ObjectProjectorAttributes::SetMap(Resource* map, uint8 kind)
{
    // Setting the map already held changes nothing, its kind included.
    if (map == pMap)
        return;
    ClearMap();
    if (!map)
        return;
    map->AddRef();
    pMap = map;
    iMapKind = kind;
}

// Projection -------------------------------------------------------------------------------------

void ObjectProjectorAttributes::SetMinClipDistance(float distance)
{
    // Written so that a value which is not a number also falls back to the smallest distance.
    fMinClipDistance = distance > kSmallestClipDistance ? distance : kSmallestClipDistance;
    ShapeChanged();
}

void ObjectProjectorAttributes::SetMaxClipDistance(float distance)
{
    fMaxClipDistance = distance;
    ShapeChanged();
}

void ObjectProjectorAttributes::SetFieldOfView(float radians)
{
    fFieldOfView = Math::Clamp(radians, kSmallestFieldOfView, kLargestFieldOfView);
    ShapeChanged();
}

// The projection is rebuilt before the owner's volumes are invalidated, because the box is
// computed from the new frustum.
void ObjectProjectorAttributes::ShapeChanged()
{
    UpdateProjection();
    if (Object* owner = GetOwner())
        owner->InvalidateBoundingVolumesInternal(true, false);
}

void ObjectProjectorAttributes::UpdateProjection()
{
    // The orthographic size is the full height: 10 with an aspect ratio of 1.5 spans -5 to 5 in
    // height and -7.5 to 7.5 in width. In perspective the ratio multiplies the angle itself, so
    // 0.8 radians gives 1.2 for the other angle.
    if (iFlags & kFlagOrthographic)
    {
        const float h = 0.5f * fOrthographicSize;
        const float w = h * fAspectRatio;
        mProjection.CreateOrthographicProjection(Vector2(-w, -h), Vector2(w, h), fMinClipDistance, fMaxClipDistance, false);
    }
    else
        mProjection.CreatePerspectiveProjection(fAspectRatio * fFieldOfView, fFieldOfView, fMinClipDistance, fMaxClipDistance, false);
    BuildFrustum();
}

void ObjectProjectorAttributes::BuildFrustum()
{
    // With an owner the planes stand in world space. Without one they stay in the projector's own
    // space.
    if (const Object* owner = GetOwner())
        oFrustum.SetFromMatrices(owner->GetTransform().GetInverseGlobalMatrix(), mProjection);
    else
        oFrustum.SetFromMatrix(mProjection);
}

// The lens settings have not changed here, so only the frustum is rebuilt from the owner's
// transform.
void ObjectProjectorAttributes::OnObjectUpdate() { BuildFrustum(); }

void ObjectProjectorAttributes::OnObjectChanged()
{
    if (GetOwner())
        UpdateProjection();
}

bool ObjectProjectorAttributes::ComputeBoundingBox(Box& box) const
{
    // Each of the eight corners is the point where one depth, one height and one width plane meet,
    // and the box is the union of those points.
    const Plane* planes = oFrustum.aPlanes;
    bool first = true;
    for (uint32 depth : {Frustum::kPlaneFar, Frustum::kPlaneNear})
        for (uint32 height : {Frustum::kPlaneBottom, Frustum::kPlaneTop})
            for (uint32 width : {Frustum::kPlaneRight, Frustum::kPlaneLeft})
            {
                // Planes that meet in no point (before the first projection) leave the corner at the origin.
                Vector3 corner(0.0f, 0.0f, 0.0f);
                (void)planes[depth].ComputeIntersectionPoint(planes[height], planes[width], corner);
                // The first corner replaces whatever the caller's box held, which would otherwise
                // be merged into the result.
                if (first)
                    box = Box(corner, corner);
                else
                    box.Merge(Box(corner, corner));
                first = false;
            }
    return true;
}

// Copy and search --------------------------------------------------------------------------------

bool ObjectProjectorAttributes::Copy(const Object* source)
{
    const ObjectProjectorAttributes* other = source ? source->GetProjectorAttributes() : nullptr;
    // Unlike an occluder's copy, a source without projector attributes leaves this one as it was.
    if (!other || other == this)
        return true;
    fMinClipDistance = other->fMinClipDistance;
    fMaxClipDistance = other->fMaxClipDistance;
    fAspectRatio = other->fAspectRatio;
    fFieldOfView = other->fFieldOfView;
    fOrthographicSize = other->fOrthographicSize;
    iColor = other->iColor;
    iMode = other->iMode;
    iFlags = other->iFlags;
    mProjection = other->mProjection;
    // Taken as it stands, so it lies where the source's does until this object's own update
    // rebuilds it.
    oFrustum = other->oFrustum;
    iClipMask = other->iClipMask;
    // SetMap takes a reference of this projector's own, so both can let go of the shared map
    // independently.
    if (other->pMap)
        SetMap(other->pMap, other->iMapKind);
    else
        ClearMap();
    return true;
}

bool ObjectProjectorAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const
{
    return pMap && ResourceSupport::SearchResource(*pMap, GetResourceType(iMapKind), type, refs, filtered);
}

// Records ----------------------------------------------------------------------------------------

bool ObjectProjectorAttributes::Load(File& file, uint32 version)
{
    // Records before this version have no projector section: nothing is read, and the current
    // values stay.
    if (version < kVersionSection)
        return true;
    if (!file.BeginReadSection())
        return false;
    // Added in 64 bits so that a huge section size cannot wrap round and make the end look
    // earlier.
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    // Releases the old map before pMap is assigned below, and before the stored kind is read,
    // since ClearMap resets the kind.
    ClearMap();
    file >> iFlags >> fMinClipDistance >> fMaxClipDistance >> fAspectRatio >> fFieldOfView >> fOrthographicSize;
    iColor = ReadColor(file);
    file >> iMode >> iMapKind;
    String name;
    file >> name;
    if (version >= kVersionClipMask)
        file >> iClipMask;
    // A section shorter than its fields read into whatever follows it: the record is damaged.
    const bool complete = !file.HasReadPastEnd() && file.GetCursor() <= end;
    // Closed before the verdict, so that a refused record does not leave its section open.
    file.EndReadSection();
    if (!complete)
    {
        Log::WarningF(LogCategory::kLoadSave, "Projector attributes section too short (record version %u)", version);
        return false;
    }
    const uint32 type = GetResourceType(iMapKind);
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (type && !name.IsEmpty() && factory)
    {
        // The stored name carries no import prefix, as Save strips it, so the path is built with
        // the kernel's present one.
        String path = kernel->GetResourcePathPrefix();
        path += name;
        // The factory's reference is the map's; without one the kind stays and nothing projects.
        pMap = factory->GetResource(type, path, String(), false);
    }
    // The fields were read straight into the members, past the setters that would have rebuilt the
    // projection.
    UpdateProjection();
    return true;
}

bool ObjectProjectorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << iFlags << fMinClipDistance << fMaxClipDistance << fAspectRatio << fFieldOfView << fOrthographicSize;
    WriteColor(file, iColor);
    file << iMode << iMapKind;
    String name;
    // Without a map an empty name is written, but the kind still is, and Load then fetches
    // nothing.
    if (pMap && GetResourceType(iMapKind))
    {
        name = pMap->GetName();
        // Works on the local name only, so the resource keeps its full one.
        ObjectRecord::StripImportPrefix(name);
    }
    file << name << iClipMask;
    return file.EndWriteSection();
}
}
