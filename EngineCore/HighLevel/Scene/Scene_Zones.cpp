/*
 * Keeps named box-shaped zones that can be switched on and off, and tells whether an object's
 * world box overlaps an enabled one. Changes to an unknown name do nothing.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

namespace Quorin::EngineCore
{
bool Scene::CreateActivationZone(const String& name, const Vector3& min, const Vector3& max)
{
    ActivationZone zone;
    zone.oMin = min;
    zone.oMax = max;
    return oActivationZones.Add(name, zone);
}

void Scene::SetActivationZoneMin(const String& name, const Vector3& min)
{
    if (ActivationZone* zone = oActivationZones.Get(name))
        zone->oMin = min;
}

void Scene::SetActivationZoneMax(const String& name, const Vector3& max)
{
    if (ActivationZone* zone = oActivationZones.Get(name))
        zone->oMax = max;
}

void Scene::EnableActivationZone(const String& name, bool enable)
{
    // Only the kZoneEnabled bit changes, so other bits in iFlags survive switching.
    if (ActivationZone* zone = oActivationZones.Get(name))
        zone->iFlags = enable ? (zone->iFlags | kZoneEnabled) : (zone->iFlags & ~kZoneEnabled);
}

bool Scene::IsActivationZoneEnabled(const String& name) const
{
    const ActivationZone* zone = oActivationZones.Get(name);
    return zone && (zone->iFlags & kZoneEnabled);
}

bool Scene::IsObjectInActivationZone(const Object* object) const
{
    const Box& box = object->GetWorldBox();
    // The search stops at the first enabled zone that overlaps. When no zone is enabled the answer
    // is false, so an absence of zones does not mean "active everywhere".
    for (const ActivationZone& zone : oActivationZones.GetValues())
        if ((zone.iFlags & kZoneEnabled) && box.Overlaps(Box(zone.oMin, zone.oMax)))
            return true;
    return false;
}
}
