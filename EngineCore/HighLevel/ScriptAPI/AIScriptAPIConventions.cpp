/*
 * Carries values between the forms scripts use and those the engine keeps: coordinates between
 * global, parent and local space, colours between floats and packed bytes, angles between degrees
 * and quaternions, and names to resources. ToKept and FromKept are the two directions of one
 * conversion, and Convert picks between them.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::EngineCore
{
Vector3 AIScriptAPIConventions::ToKept(const Transform& transform, Vector3 v, uint32 space, Space kept, Parts parts)
{
    const auto& [t, r, s, h] = parts;
    if (kept == kGlobalSpace)
    {
        // Without a parent, a parent-space value passes through unchanged, as if it were already
        // global.
        if (space == kLocalSpace)
            transform.LocalToGlobal(v, t, r, s, h);
        else if (space == kParentSpace && transform.GetParent())
            transform.GetParent()->LocalToGlobal(v, t, r, s, h);
    }
    else if (space == kGlobalSpace)
        transform.GlobalToLocal(v, t, r, s, h);
    else if (space == kParentSpace)
        transform.ParentToLocal(v, t, r, s);
    return v;
}

Vector3 AIScriptAPIConventions::FromKept(const Transform& transform, Vector3 v, Space kept, uint32 space, Parts parts)
{
    const auto& [t, r, s, h] = parts;
    if (kept == kGlobalSpace)
    {
        if (space == kLocalSpace)
            transform.GlobalToLocal(v, t, r, s, h);
        else if (space == kParentSpace)
            transform.GlobalToParent(v, t, r, s, h);
    }
    else if (space == kGlobalSpace)
        transform.LocalToGlobal(v, t, r, s, h);
    else if (space == kParentSpace)
        transform.LocalToParent(v, t, r, s, h);
    return v;
}

Vector3 AIScriptAPIConventions::Convert(const Transform& transform, const Vector3& v, uint32 from, uint32 to, Parts parts)
{
    if (from == to || from > kLocalSpace || to > kLocalSpace)
        return v;
    // Both spaces are now distinct and in range, so the casts to Space hold. If from is the
    // parent's, to can only be global or local, the two that ToKept accepts as kept.
    if (from == kGlobalSpace || from == kLocalSpace)
        return FromKept(transform, v, Space(from), to, parts);
    // From the parent's space: through the side the destination keeps.
    return ToKept(transform, v, kParentSpace, Space(to), parts);
}

uint8 AIScriptAPIConventions::ColorByte(float component)
{
    const float scaled = component * 255.0f;
    // The negated test also sends NaN to 0, which the cast could not convert. A component of 0.5
    // scales to 127.5 and gives 127.
    return !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : uint8(scaled);
}

uint32 AIScriptAPIConventions::PackColor(float red, float green, float blue, float alpha)
{
    // Red 1, green 0.5, blue 0 and alpha 1 give 0xFF7F00FF.
    return uint32(ColorByte(red)) << 24 | uint32(ColorByte(green)) << 16 | uint32(ColorByte(blue)) << 8 | ColorByte(alpha);
}

std::tuple<float, float, float, float> AIScriptAPIConventions::UnpackColor(uint32 color)
{
    return {float(color >> 24) * kColorUnit, float((color >> 16) & 0xFF) * kColorUnit, float((color >> 8) & 0xFF) * kColorUnit,
            float(color & 0xFF) * kColorUnit};
}

Quaternion AIScriptAPIConventions::EulerToRotation(float x, float y, float z)
{
    Quaternion q;
    q.SetEuler(x * kDegreesToRadians, y * kDegreesToRadians, z * kDegreesToRadians);
    // RotationToEuler flips w back. The two must stay paired, or angles would come back as those
    // of the inverse rotation.
    q.w = -q.w;
    return q;
}

Vector3 AIScriptAPIConventions::RotationToEuler(const Quaternion& rotation)
{
    Quaternion q = rotation;
    q.w = -q.w;
    Vector3 angles;
    q.GetEuler(angles);
    return angles * kRadiansToDegrees;
}

Resource* AIScriptAPIConventions::GetResource(uint32 type, ScriptText name)
{
    ResourceFactory* factory = Resource::GetFactory();
    if (!factory)
        return nullptr;
    const AIInstance* running = AIInstance::GetRunningInstance();
    return factory->GetResource(type, AIScriptAPIBuildFullResourceName(name.ToString(), running ? running->GetModel() : nullptr), String(),
                                false);
}

// Kept out of the header so that the UseResource template needs only a forward declaration of
// Resource.
void AIScriptAPIConventions::Release(Resource* resource) { resource->Release(); }
}
