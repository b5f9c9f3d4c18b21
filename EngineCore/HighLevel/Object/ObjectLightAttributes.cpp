/*
 * Stores a light's settings, reads and writes them across several record versions, and answers how
 * far the light extends and which objects it may reach. Load uses the version to decide which
 * fields are present and corrects flag bits for old records. The box and the world scale are
 * worked out on each call from the owner and its ancestors, so nothing here needs refreshing when
 * they move. The range and the shadow clip rectangle are copied between lights but are not part of
 * the record.
 */
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kVersionShortKind = 45;
constexpr uint32 kVersionThirdExtraValue = 52;
constexpr uint32 kLastVersionWithoutExtraValues = 23;
constexpr uint32 kLastVersionWithoutActiveFlag = 17;
}

void ObjectLightAttributes::SetColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
    aColor[0] = r;
    aColor[1] = g;
    aColor[2] = b;
    aColor[3] = a;
}

void ObjectLightAttributes::SetShadowClipRectangle(float minX, float minY, float maxX, float maxY)
{
    aShadowClipRectangle[0] = minX;
    aShadowClipRectangle[1] = minY;
    aShadowClipRectangle[2] = maxX;
    aShadowClipRectangle[3] = maxY;
}

// Changes the numbers only. Whether they are stored depends on kFlagExtraValues, which is set
// through SetFlags.
void ObjectLightAttributes::SetExtraValues(float first, float second, float third)
{
    aExtraValues[0] = first;
    aExtraValues[1] = second;
    aExtraValues[2] = third;
}

bool ObjectLightAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    // Older records hold the kind in 32 bits and have no clip mask, so iClipMask keeps the value
    // it had.
    if (version < kVersionShortKind)
    {
        uint32 kind = 0;
        file >> kind;
        iKind = uint16(kind);
    }
    else
        file >> iKind >> iClipMask;
    for (uint8& channel : aColor)
        file >> channel;
    file >> iFlags;
    // Must come before the test below, which decides from this bit whether values follow. A
    // version 20 record therefore reads none, whatever its flags say.
    if (version <= kLastVersionWithoutExtraValues)
        iFlags &= ~kFlagExtraValues;
    // Records this old get the active bit set, so that their lights are on.
    if (version <= kLastVersionWithoutActiveFlag)
        iFlags |= kFlagActive;
    if (iFlags & kFlagExtraValues)
    {
        file >> aExtraValues[0] >> aExtraValues[1];
        // From version 24 to 51 only two values are present, and the third keeps its current
        // value, 0.01 in a new light.
        if (version >= kVersionThirdExtraValue)
            file >> aExtraValues[2];
    }
    file.EndReadSection();
    return true;
}

bool ObjectLightAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // A dynamic light's extra values are the renderer's own: they are not stored.
    if (iFlags & kFlagDynamic)
        iFlags &= ~kFlagExtraValues;
    file << iKind << iClipMask;
    for (uint8 channel : aColor)
        file << channel;
    file << iFlags;
    if (iFlags & kFlagExtraValues)
        file << aExtraValues[0] << aExtraValues[1] << aExtraValues[2];
    return file.EndWriteSection();
}

bool ObjectLightAttributes::Copy(const Object* source)
{
    if (const ObjectLightAttributes* other = source ? source->GetLightAttributes() : nullptr)
        if (other != this)
        {
            iKind = other->iKind;
            iClipMask = other->iClipMask;
            fRange = other->fRange;
            iFlags = other->iFlags;
            SetColor(other->aColor[0], other->aColor[1], other->aColor[2], other->aColor[3]);
            SetShadowClipRectangle(other->aShadowClipRectangle[0], other->aShadowClipRectangle[1], other->aShadowClipRectangle[2],
                                   other->aShadowClipRectangle[3]);
            SetExtraValues(other->aExtraValues[0], other->aExtraValues[1], other->aExtraValues[2]);
        }
    return true;
}

bool ObjectLightAttributes::ComputeBoundingBox(Box& box) const
{
    const Object* owner = GetOwner();
    // Only a point light has a bounded extent. Any other kind, or a light without an owner,
    // reports no box.
    if (iKind != kKindPoint || !owner)
    {
        box = Box();
        return false;
    }
    const Vector3 center = owner->GetTransform().QueryGlobalTranslation();
    const float half = GetWorldScale();
    box = Box(center - Vector3(half, half, half), center + Vector3(half, half, half));
    return true;
}

float ObjectLightAttributes::GetWorldScale() const
{
    float scale = fRange;
    for (const Object* object = GetOwner(); object; object = object->GetParent())
    {
        const Vector3& s = object->GetTransform().GetScale();
        // A range of 10 on an object scaled (1, 2, 3) gives 20, and a parent scaled 0.5 on each
        // axis brings it back to 10.
        scale *= (s.x + s.y + s.z) / 3.0f;
    }
    return scale;
}

bool ObjectLightAttributes::IsInScope(const Object* object) const
{
    const Object* parent = GetOwner() ? GetOwner()->GetParent() : nullptr;
    // With neither bit set the light reaches every object, whether or not it has a parent.
    switch (iFlags & (kFlagScopeParent | kFlagScopeBelowParent))
    {
    case kFlagScopeParent: return parent && object == parent;
    case kFlagScopeBelowParent: return parent && parent->IsAncestorOf(object);
    case kFlagScopeParent | kFlagScopeBelowParent: return parent && (object == parent || parent->IsAncestorOf(object));
    default: return true;
    }
}
}
