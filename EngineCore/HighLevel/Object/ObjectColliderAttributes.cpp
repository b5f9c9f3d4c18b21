/*
 * Ties an object's collision geoms to its scene's collider world and decides when they are
 * enabled. The world is looked up through the owner at each use; this class keeps the geom keys,
 * two saved flags and a state bit for whether the geoms are enabled. Scene changes remove and add
 * the geoms, updates pass each key on to the world, and activation, deactivation and the flag
 * setters all switch them through SetGeomsEnabled.
 */
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectColliderWorld.h"
#include "EngineCore/HighLevel/Object/ObjectScene.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

namespace Quorin::EngineCore
{
namespace
{
// The last version without flags: a version 42 record leaves them as they are, and version 43 is
// the first to be read.
constexpr uint32 kFlagsVersion = 42;

// Null for a missing owner or an owner outside any scene; callers then leave the geoms alone.
ObjectColliderWorld* WorldOf(const Object* owner)
{
    const ObjectScene* scene = owner ? owner->GetScene() : nullptr;
    return scene ? scene->GetColliderWorld() : nullptr;
}
}

ObjectColliderAttributes::~ObjectColliderAttributes() { RemoveGeoms(); }

void ObjectColliderAttributes::RemoveGeoms()
{
    if (ObjectColliderWorld* world = WorldOf(GetOwner()); world && aGeomKeys.GetCount())
        world->RemoveColliderGeoms(GetOwner(), *this);
}

bool ObjectColliderAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    if (version > kFlagsVersion)
        file >> iFlags;
    file.EndReadSection();
    return true;
}

bool ObjectColliderAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << iFlags;
    return file.EndWriteSection();
}

bool ObjectColliderAttributes::Copy(const Object* source)
{
    const ObjectColliderAttributes* other = source ? source->GetColliderAttributes() : nullptr;
    if (!other)
        return true;
    // Going through the setters switches existing geoms at once, which assigning the flags would
    // not do.
    SetDisabledWhenObjectInactive(other->IsDisabledWhenObjectInactive());
    SetAlwaysDisabled(other->IsAlwaysDisabled());
    return true;
}

// The world is found through the owner's current scene, so the geoms have to go before that scene
// is replaced.
void ObjectColliderAttributes::OnObjectSceneWillChange() { RemoveGeoms(); }

void ObjectColliderAttributes::OnObjectSceneChanged()
{
    if (ObjectColliderWorld* world = WorldOf(GetOwner()))
        world->AddColliderObject(GetOwner());
}

void ObjectColliderAttributes::OnObjectUpdate()
{
    if (ObjectColliderWorld* world = WorldOf(GetOwner()))
        for (const void* key : aGeomKeys)
            world->UpdateColliderGeom(key);
}

void ObjectColliderAttributes::OnObjectChanged()
{
    // An object that already has geoms is not added again.
    if (ObjectColliderWorld* world = WorldOf(GetOwner()); world && !aGeomKeys.GetCount())
        world->AddColliderObject(GetOwner());
}

void ObjectColliderAttributes::OnObjectActivate()
{
    // Activity matters only under this flag, and the always-disabled flag still wins over an
    // active object.
    if (IsDisabledWhenObjectInactive())
        SetGeomsEnabled(!IsAlwaysDisabled());
}

void ObjectColliderAttributes::OnObjectDeactivate()
{
    if (IsDisabledWhenObjectInactive())
        SetGeomsEnabled(false);
}

bool ObjectColliderAttributes::ComputeBoundingBox(Box& box) const
{
    box = Box();
    return true;
}

// Without an owner the attribute counts as active.
bool ObjectColliderAttributes::IsOwnerActive() const { return !GetOwner() || GetOwner()->IsActive(); }

void ObjectColliderAttributes::SetDisabledWhenObjectInactive(bool disabled)
{
    if (IsDisabledWhenObjectInactive() == disabled)
        return;
    iFlags = disabled ? iFlags | kFlagDisabledWhenObjectInactive : iFlags & ~kFlagDisabledWhenObjectInactive;
    // Setting the flag on an inactive object disables its geoms; clearing it enables them again
    // unless they are always disabled.
    SetGeomsEnabled(!IsAlwaysDisabled() && (!disabled || IsOwnerActive()));
}

void ObjectColliderAttributes::SetAlwaysDisabled(bool disabled)
{
    if (IsAlwaysDisabled() == disabled)
        return;
    if (disabled)
    {
        iFlags |= kFlagAlwaysDisabled;
        SetGeomsEnabled(false);
        return;
    }
    iFlags &= ~kFlagAlwaysDisabled;
    // Clearing one flag is not enough to enable the geoms: the other may still hold them off while
    // the object is inactive.
    if (GetOwner())
        SetGeomsEnabled(!IsDisabledWhenObjectInactive() || GetOwner()->IsActive());
}

void ObjectColliderAttributes::SetGeomsEnabled(bool enabled)
{
    ObjectColliderWorld* world = WorldOf(GetOwner());
    // The state bit changes only when the switch is passed on to a world, and a repeated request
    // stops here.
    if (!world || AreGeomsEnabled() == enabled)
        return;
    for (const void* key : aGeomKeys)
        world->EnableColliderGeom(key, enabled);
    iState = enabled ? iState | kStateGeomsEnabled : iState & ~kStateGeomsEnabled;
}

void ObjectColliderAttributes::AddStaticGeomKey(const void* key)
{
    // Keys are kept unique, so removing one entry is enough to forget a geom.
    if (aGeomKeys.Find(key) == kNotFound)
        aGeomKeys.Add(key);
}

void ObjectColliderAttributes::RemoveStaticGeomKey(const void* key)
{
    const uint32 index = aGeomKeys.Find(key);
    if (index != kNotFound)
        aGeomKeys.RemoveAt(index);
}
}
