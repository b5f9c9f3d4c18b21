/*
 * Stores an object's sensor volumes unscaled in the object's own frame and works out their scaled
 * and world forms on request, so moving the owner needs no change to the list. Setting a sensor's
 * shape, sphere or box tells the owner that its bounding volumes are stale, and ComputeBoundingBox
 * builds the new box from the same getters that callers use. One flag bit sums up whether a sensor
 * is active, so that callers can ask without walking the list. Records of several versions are
 * read, but only the newest layout is written.
 */
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Records up to this version hold a text after each sensor, and version 12 alone holds two; both
// are read only to move the cursor past them.
constexpr uint32 kLastVersionWithLegacyText = 15;
constexpr uint32 kVersionWithSecondLegacyText = 12;
constexpr uint32 kVersionFilterBits = 50;
// Four bytes, two corners and a radius: what every stored sensor holds at least.
constexpr uint32 kSmallestSensorSize = 4 + 3 * 4 + 3 * 4 + 4;

Box BoxAround(const Vector3& point) { return Box(point, point); }

// Each bit of `corner` picks the maximum on one axis: 5 is binary 101, which gives max.x, min.y,
// max.z. Counting from 0 to 7 therefore visits each corner once.
Vector3 CornerOf(const Vector3& min, const Vector3& max, uint32 corner)
{
    return Vector3((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
}

// The box enclosing the eight corners, each carried by `carry`.
template <typename F>
Box EncloseCorners(const Vector3& min, const Vector3& max, F&& carry)
{
    // Starting from corner 0 rather than from a default box keeps points that are not corners out
    // of the result.
    Box box = BoxAround(carry(CornerOf(min, max, 0)));
    for (uint32 corner = 1; corner < 8; ++corner)
        box.Merge(BoxAround(carry(CornerOf(min, max, corner))));
    return box;
}
}

// Record -----------------------------------------------------------------------------------------

bool ObjectSensorAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    // The count comes from the data: it must fit in the bytes really there before any room is made.
    const uint32 remaining = file.GetDataSize() - std::min(file.GetCursor(), file.GetDataSize());
    // Both the section's stated size and the bytes left in the file limit what the count may
    // claim.
    const uint32 sectionSize = std::min(file.GetCurrentSectionSize(), remaining);
    // An empty section leaves the sensors as they are.
    if (sectionSize < sizeof(uint32))
    {
        file.EndReadSection();
        return true;
    }
    uint32 count = 0;
    file >> count;
    // From version 50 a sensor takes 32 + 4 = 36 bytes, so three need a section of 3 * 36 + 4 =
    // 112. A version 12 sensor takes at least 32 + 4 + 4 = 40, each text counting for four bytes
    // at least.
    const uint32 sensorSize = kSmallestSensorSize + (version >= kVersionFilterBits ? 2 * sizeof(uint16) : 0) +
                              (version <= kLastVersionWithLegacyText ? sizeof(uint32) : 0) + (version == kVersionWithSecondLegacyText ? sizeof(uint32) : 0);
    // The product is taken in 64 bits: 0x08000000 sensors of 32 bytes would wrap to 0 in 32 bits
    // and pass the test.
    if (uint64(count) * sensorSize + sizeof(uint32) > sectionSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "Sensor section holds %u bytes, too few for %u sensors : ignored", sectionSize, count);
        // Unlike an empty section, a count that does not fit empties the list, and loading still
        // succeeds.
        count = 0;
    }
    aSensors.RemoveAll();
    aSensors.Reserve(count);
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        Sensor sensor;
        uint8 storedFlags = 0;
        // The stored flags are read for alignment only; the sensor keeps its default flags.
        file >> storedFlags >> sensor.iID >> sensor.iKind >> sensor.iShape >> sensor.oCenterOrMin >> sensor.oMax >> sensor.fRadius;
        String legacy;
        if (version <= kLastVersionWithLegacyText)
            file >> legacy;
        if (version == kVersionWithSecondLegacyText)
            file >> legacy;
        // Older records have no filter bits, so their sensors keep the default category and mask
        // of 1.
        if (version >= kVersionFilterBits)
            file >> sensor.iCategoryBits >> sensor.iMaskBits;
        // A sensor cut short by the end of the data is dropped rather than added half filled.
        if (!file.HasReadPastEnd())
            aSensors.Add(sensor);
    }
    file.EndReadSection();
    iFlags = count ? iFlags | kFlagHasActiveSensor : iFlags & ~kFlagHasActiveSensor;
    return true;
}

bool ObjectSensorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << aSensors.GetCount();
    for (const Sensor& sensor : aSensors)
        file << uint8(0) << sensor.iID << sensor.iKind << sensor.iShape << sensor.oCenterOrMin << sensor.oMax << sensor.fRadius << sensor.iCategoryBits
             << sensor.iMaskBits;
    return file.EndWriteSection();
}

bool ObjectSensorAttributes::Copy(const Object* source)
{
    const ObjectSensorAttributes* other = source ? source->GetSensorAttributes() : nullptr;
    // Copying onto itself must stop here, since the list cleared below would be the source.
    if (other == this)
        return true;
    aSensors.RemoveAll();
    if (other)
        for (const Sensor& sensor : other->aSensors)
            aSensors.Add(sensor);
    // Copied sensors keep their own active state, so the summary bit is worked out again from the
    // list.
    UpdateActiveFlag();
    return true;
}

// Rows -------------------------------------------------------------------------------------------

bool ObjectSensorAttributes::AddSensor(int32& index)
{
    const uint32 added = aSensors.Add(Sensor());
    if (added == kNotFound)
    {
        index = -1;
        return false;
    }
    // A default sensor is active, so the summary bit can be set without a scan.
    index = int32(added);
    iFlags |= kFlagHasActiveSensor;
    return true;
}

void ObjectSensorAttributes::RemoveSensorAt(uint32 index)
{
    aSensors.RemoveAt(index);
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::RemoveAllSensors()
{
    while (aSensors.GetCount())
        RemoveSensorAt(0);
}

// Only the shape changes. Both shapes share oCenterOrMin, so a sphere turned into a box has its
// old centre as minimum corner until SetSensorBoxAt is called.
void ObjectSensorAttributes::SetSensorShapeAt(uint32 index, uint8 shape)
{
    aSensors[index].iShape = shape;
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::SetSensorActiveAt(uint32 index, bool active)
{
    Sensor& sensor = aSensors[index];
    sensor.iFlags = active ? sensor.iFlags | kSensorFlagActive : sensor.iFlags & ~kSensorFlagActive;
    UpdateActiveFlag();
}

// Leaves iShape alone: a box sensor given a sphere is still treated as a box until
// SetSensorShapeAt changes it.
void ObjectSensorAttributes::SetSensorSphereAt(uint32 index, const Sphere& sphere)
{
    aSensors[index].oCenterOrMin = sphere.oCenter;
    aSensors[index].fRadius = sphere.fRadius;
    InvalidateOwnerBounds();
}

void ObjectSensorAttributes::SetSensorBoxAt(uint32 index, const Box& box)
{
    aSensors[index].oCenterOrMin = box.oMin;
    aSensors[index].oMax = box.oMax;
    InvalidateOwnerBounds();
}

// Returns the stored values without the owner's scale, whereas GetSensorBoxAt applies it.
Sphere ObjectSensorAttributes::GetSensorSphereAt(uint32 index) const { return Sphere(aSensors[index].oCenterOrMin, aSensors[index].fRadius); }

Sphere ObjectSensorAttributes::GetSensorWorldSphereAt(uint32 index) const
{
    const Sensor& sensor = aSensors[index];
    const Vector3 scale = GetOwnerScale();
    const Object* owner = GetOwner();
    // Scale comes first, along the owner's own axes, then rotation, then translation. With scale
    // (1, 2, 3), centre (1, 1, 1) becomes (1, 2, 3) before turning and radius 1 becomes 2.
    Vector3 center = MultiplyComponents(sensor.oCenterOrMin, scale);
    if (owner)
        center = center * owner->GetTransform().QueryGlobalRotation() + owner->GetTransform().QueryGlobalTranslation();
    return Sphere(center, sensor.fRadius * (scale.x + scale.y + scale.z) / 3.0f);
}

Box ObjectSensorAttributes::GetSensorBoxAt(uint32 index) const
{
    const Vector3 scale = GetOwnerScale();
    return Box(MultiplyComponents(aSensors[index].oCenterOrMin, scale), MultiplyComponents(aSensors[index].oMax, scale));
}

bool ObjectSensorAttributes::CopySensorFrom(const Object* source, uint32 index, const Matrix44* matrix)
{
    const ObjectSensorAttributes* other = source ? source->GetSensorAttributes() : nullptr;
    if (!other || index >= other->aSensors.GetCount())
        return false;
    // Working on a copy leaves the source sensor unchanged by the matrix.
    Sensor sensor = other->aSensors[index];
    if (matrix && sensor.iShape == kShapeBox)
    {
        // The result stays aligned to the axes, so a turn can enlarge it: a square of half side 1
        // turned by 45 degrees gets a half side of about 1.41.
        const Box box = EncloseCorners(sensor.oCenterOrMin, sensor.oMax, [matrix](const Vector3& corner) { return matrix->TransformPoint(corner); });
        sensor.oCenterOrMin = box.oMin;
        sensor.oMax = box.oMax;
    }
    else if (matrix)
        sensor.oCenterOrMin = matrix->TransformPoint(sensor.oCenterOrMin);
    if (aSensors.Add(sensor) == kNotFound)
        return false;
    UpdateActiveFlag();
    InvalidateOwnerBounds();
    return true;
}

// Bounds -----------------------------------------------------------------------------------------

bool ObjectSensorAttributes::ComputeBoundingBox(Box& box) const
{
    const Object* owner = GetOwner();
    bool found = false;
    // The first part replaces whatever the caller left in `box`; later parts are merged into it.
    const auto add = [&](const Box& part) {
        if (found)
            box.Merge(part);
        else
            box = part;
        found = true;
    };
    // Inactive sensors count too, so switching one on or off does not change the bounds.
    for (uint32 i = 0; i < aSensors.GetCount(); ++i)
    {
        const Sensor& sensor = aSensors[i];
        if (sensor.iShape == kShapeSphere)
        {
            const Sphere sphere = GetSensorWorldSphereAt(i);
            const Vector3 reach(sphere.fRadius, sphere.fRadius, sphere.fRadius);
            add(Box(sphere.oCenter - reach, sphere.oCenter + reach));
        }
        else if (sensor.iShape == kShapeBox)
        {
            const Box local = GetSensorBoxAt(i);
            add(EncloseCorners(local.oMin, local.oMax, [owner](const Vector3& corner) {
                return owner ? corner * owner->GetTransform().QueryGlobalRotation() + owner->GetTransform().QueryGlobalTranslation() : corner;
            }));
        }
    }
    if (!found)
        box = Box();
    return found;
}

// Must run after a change that may switch off or replace the last active sensor.
void ObjectSensorAttributes::UpdateActiveFlag()
{
    const bool active = std::any_of(aSensors.begin(), aSensors.end(), [](const Sensor& sensor) { return sensor.IsActive(); });
    iFlags = active ? iFlags | kFlagHasActiveSensor : iFlags & ~kFlagHasActiveSensor;
}

void ObjectSensorAttributes::InvalidateOwnerBounds() const
{
    if (Object* owner = GetOwner())
        owner->InvalidateBoundingVolumesInternal(true, false);
}

// Without an owner the scale is 1 on each axis, so multiplying by it leaves the stored values as
// they are.
Vector3 ObjectSensorAttributes::GetOwnerScale() const
{
    const Object* owner = GetOwner();
    return owner ? owner->GetTransform().GetScale() : Vector3(1.0f, 1.0f, 1.0f);
}
}
