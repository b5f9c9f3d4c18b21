/*
 * Holds a reflector's settings and its two render maps, and derives its plane and bounding box
 * from the owner's transform. The maps are changed through their setters, which hold references,
 * and the destructor gives these back by setting null. Save writes the newest layout; Load also
 * reads older ones, where fields not stored keep their value or take it from a related field. Load
 * asks for the maps only after the section has proved complete.
 */
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// A missing map gives an empty name, so the field is still written and the ones after it stay in
// place.
String NameOf(const Resource* map)
{
    String name;
    if (map)
    {
        name = map->GetName();
        ObjectRecord::StripImportPrefix(name);
    }
    return name;
}

// The factory's reference goes once the setter holds its own.
template <typename Set>
void TakeRenderMap(const String& name, Set set)
{
    if (Resource* map = ObjectAttributes::LoadRenderMap(name))
    {
        set(map);
        map->Release();
    }
}
}

ObjectReflectorAttributes::~ObjectReflectorAttributes()
{
    SetReflectionRenderMap(nullptr);
    SetRefractionRenderMap(nullptr);
}

// The member holds a reference of its own, which lets TakeRenderMap release the factory's right
// after the call.
void ObjectReflectorAttributes::SetReflectionRenderMap(Resource* renderMap) { HoldReference(pReflectionRenderMap, renderMap); }

void ObjectReflectorAttributes::SetRefractionRenderMap(Resource* renderMap) { HoldReference(pRefractionRenderMap, renderMap); }

void ObjectReflectorAttributes::ComputePlane(Plane& plane) const
{
    const Object* owner = GetOwner();
    if (!owner)
    {
        plane = Plane();
        return;
    }
    const Transform& transform = owner->GetTransform();
    // The plane faces along the negative global Z axis, scaled to unit length.
    Vector3 n = transform.GetGlobalZAxis();
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero-length axis gives a zero normal instead of a division by zero.
    n = length > 0.0f ? Vector3(-n.x / length, -n.y / length, -n.z / length) : Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 p = transform.GetGlobalTranslation();
    // The last term puts the owner's position on the plane: a normal of (0, 0, -1) at (0, 0, 3)
    // gives 3, and -1 * 3 + 3 = 0.
    plane = Plane(n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z));
}

bool ObjectReflectorAttributes::ComputeBoundingBox(Box& box) const
{
    const Object* owner = GetOwner();
    if (!owner)
    {
        box = Box();
        return true;
    }
    const Vector3& scale = owner->GetTransform().GetScale();
    // The scale serves as half the width and height of a flat rectangle, and its z is ignored: a
    // scale of (2, 3, 1) spans (-2, -3, 0) to (2, 3, 0) before it is carried to the world.
    box = CarryToWorld(Box(Vector3(-scale.x, -scale.y, 0.0f), Vector3(scale.x, scale.y, 0.0f)));
    return true;
}

bool ObjectReflectorAttributes::Copy(const Object* source)
{
    const ObjectReflectorAttributes* other = source ? source->GetReflectorAttributes() : nullptr;
    // Having nothing to copy, or being its own source, counts as success and changes nothing.
    if (!other || other == this)
        return true;
    // The maps go through the setters so that references are counted; the remaining members are
    // plain values.
    SetReflectionRenderMap(other->pReflectionRenderMap);
    SetRefractionRenderMap(other->pRefractionRenderMap);
    iFlags = other->iFlags;
    fReflectionMaxDistance = other->fReflectionMaxDistance;
    fRefractionMaxDistance = other->fRefractionMaxDistance;
    fReflectedObjectsMaxSurfaceDistance = other->fReflectedObjectsMaxSurfaceDistance;
    iReflectionClearColor = other->iReflectionClearColor;
    iRefractionClearColor = other->iRefractionClearColor;
    iReflectionFogColor = other->iReflectionFogColor;
    iRefractionFogColor = other->iRefractionFogColor;
    fReflectionFogDensity = other->fReflectionFogDensity;
    fRefractionFogDensity = other->fRefractionFogDensity;
    fReflectionHeightFogLevel = other->fReflectionHeightFogLevel;
    fRefractionHeightFogLevel = other->fRefractionHeightFogLevel;
    return true;
}

bool ObjectReflectorAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const
{
    // Both maps are tried even after the first was added; the result tells whether at least one
    // was.
    bool added = false;
    for (const Resource* map : {pReflectionRenderMap, pRefractionRenderMap})
        if (map && ResourceSupport::AppendResource(*map, GFXRenderMap::kResourceType, type, refs, filtered))
            added = true;
    return added;
}

// Records ----------------------------------------------------------------------------------------

bool ObjectReflectorAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    file >> fReflectionMaxDistance;
    // Records before kVersionColors store one distance for both: a stored 100 sets reflection and
    // refraction to 100. Newer ones overwrite the second value next.
    fRefractionMaxDistance = fReflectionMaxDistance;
    if (version >= kVersionColors)
    {
        file >> fRefractionMaxDistance;
        iReflectionClearColor = ReadColor(file);
        iRefractionClearColor = ReadColor(file);
        iReflectionFogColor = ReadColor(file);
        iRefractionFogColor = ReadColor(file);
        file >> fReflectionFogDensity >> fRefractionFogDensity;
    }
    // The names are only collected here, so a section that turns out too short loads no map.
    String reflectionName, refractionName;
    file >> reflectionName;
    if (version >= kVersionRefractionMap)
        file >> refractionName;
    if (version >= kVersionFlags)
        file >> iFlags >> fReflectionHeightFogLevel >> fRefractionHeightFogLevel;
    // A section shorter than its fields read into whatever follows it: the record is damaged.
    const bool complete = !file.HasReadPastEnd() && file.GetCursor() <= end;
    // Closed before the result is looked at, so the section does not stay open on failure. The
    // plain fields are already overwritten by then; ObjectRecord::Load empties the object when
    // this returns false.
    file.EndReadSection();
    if (!complete)
    {
        Log::WarningF(LogCategory::kLoadSave, "Reflector attributes section too short (record version %u)", version);
        return false;
    }
    // When no map comes back for a name, the setter is not called and the map held before stays.
    TakeRenderMap(reflectionName, [this](Resource* map) { SetReflectionRenderMap(map); });
    TakeRenderMap(refractionName, [this](Resource* map) { SetRefractionRenderMap(map); });
    return true;
}

bool ObjectReflectorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // The order of fields here must match what Load reads for the newest version; a new field
    // needs a version check there.
    file << fReflectionMaxDistance << fRefractionMaxDistance;
    for (uint32 color : {iReflectionClearColor, iRefractionClearColor, iReflectionFogColor, iRefractionFogColor})
        WriteColor(file, color);
    file << fReflectionFogDensity << fRefractionFogDensity << NameOf(pReflectionRenderMap) << NameOf(pRefractionRenderMap);
    file << iFlags << fReflectionHeightFogLevel << fRefractionHeightFogLevel;
    return file.EndWriteSection();
}
}
