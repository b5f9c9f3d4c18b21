#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Light = ObjectLightAttributes;

// Active and static, and not kept off objects: the lights whose light is baked.
constexpr uint32 kBakedFlagsMask = Light::kFlagDynamic | Light::kFlagActive | Light::kFlagNoObjects;
constexpr uint32 kBakedFlags = Light::kFlagActive;
constexpr float kFacingThreshold = 0.001f;

// One light that reaches the lit object, as the per-vertex loop needs it.
struct BakedLight
{
    const Light* pLight;
    // World position, or for a directional light the direction it shines in.
    Vector3 oVector;
    // Squared reach; 0 for a directional light.
    float fReach2;
    // The range scaled into the world.
    float fRange;
};

// A byte of a value 0..255 given as a float: truncated, and held within the byte.
uint8 ToByte(float value) { return value <= 0.0f ? 0 : value >= 255.0f ? 255 : uint8(value); }
// Channel c (0 red .. 2 blue) of a colour 0xRRGGBBAA.
uint8 Channel(uint32 color, uint32 c) { return uint8(color >> (24 - 8 * c)); }
// The product of two channels, as a byte.
uint8 Modulate(uint8 a, uint8 b) { return ToByte(float(a) / 255.0f * (float(b) / 255.0f) * 255.0f); }

// How far a point light with the extra values in use lights: where range / (k (b x + c x^2)) falls to 1.
float AttenuatedReach(const Light& light, float range)
{
    const float* values = light.GetExtraValues();
    const float b = std::max(values[0], 0.001f), c = std::max(values[1], 0.0f), k = std::max(values[2], 0.001f);
    return c >= 1e-6f ? (std::sqrt(b * b + 4.0f * c * range / k) - b) / (2.0f * c) : range / (k * b);
}

// Whether the light bakes into `object`: switched on, static, coloured, sharing a mask bit, in scope
// and, for a point light, reaching the object's sphere.
bool SelectLight(const Object& lightObject, const Object& object, uint16 lightMask, BakedLight& baked)
{
    const Light* light = lightObject.GetLightAttributes();
    const uint8* color = light ? light->GetColor() : nullptr;
    if (!light || !lightObject.IsVisible() || !(light->GetClipMask() & lightMask) || (light->GetFlags() & kBakedFlagsMask) != kBakedFlags ||
        !(color[0] | color[1] | color[2]) || !light->IsInScope(&object))
        return false;
    baked.pLight = light;
    if (light->GetKind() == Light::kKindDirectional)
    {
        baked.oVector = lightObject.GetTransform().GetZAxis(kGlobalSpace) * -1.0f;
        baked.fReach2 = 0.0f;
        baked.fRange = 0.0f;
        return true;
    }
    baked.fRange = light->GetWorldScale();
    baked.oVector = lightObject.GetTransform().QueryGlobalTranslation();
    const float distance = (baked.oVector - object.GetSphereCenter()).GetLength(), radius = object.GetSphereRadius();
    if (light->GetFlags() & Light::kFlagExtraValues)
    {
        const float reach = AttenuatedReach(*light, baked.fRange);
        baked.fReach2 = reach * reach;
        return reach > distance - radius;
    }
    baked.fReach2 = baked.fRange * baked.fRange;
    return distance * distance < (baked.fRange + radius) * (baked.fRange + radius);
}

// How much of the light reaches a vertex at `position` facing `normal`; 0 for nothing.
float LightFactor(const BakedLight& baked, const Vector3& position, const Vector3& normal)
{
    const uint32 flags = baked.pLight->GetFlags();
    const bool facingAny = (flags & Light::kFlagIgnoreNormals) != 0;
    if (baked.pLight->GetKind() == Light::kKindDirectional)
    {
        const float facing = facingAny ? 1.0f : -Dot(normal, baked.oVector);
        return facing > kFacingThreshold ? facing : 0.0f;
    }
    if (baked.pLight->GetKind() != Light::kKindPoint)
        return 0.0f;
    const Vector3 toLight = baked.oVector - position;
    const float d2 = toLight.GetSquaredLength();
    if (d2 >= baked.fReach2)
        return 0.0f;
    const float d = std::sqrt(d2);
    const float facing = facingAny ? 1.0f : (d > 0.0f ? Dot(normal, toLight) / d : 0.0f);
    if (facing <= kFacingThreshold)
        return 0.0f;
    if (flags & Light::kFlagExtraValues)
    {
        const float* values = baked.pLight->GetExtraValues();
        const float weight = baked.fRange / (d * (d * values[1] + values[0]));
        return weight > values[2] ? facing * weight : 0.0f;
    }
    const float t = d / baked.fRange;
    return facing * ((flags & Light::kFlagSquaredFalloff) ? (1.0f - t) * (1.0f - t) : 1.0f - t * t);
}

// The buffer reached in `mode` for the whole of its vertices: through the caller's own lock when it
// covers them, else through a lock of this call. A caller's lock that holds the buffer for the other
// access as well (`other`, or read and write) is refused, not replaced: the caller is working on it.
bool LockWhole(GFXVertexBuffer& buffer, uint8 mode, uint8 other, bool& locked)
{
    locked = false;
    if (buffer.GetLockedPointer())
    {
        const uint8 held = buffer.GetLockMode();
        return held != other && held != GFXBufferData::kLockReadWrite && buffer.GetLockedPointer() == buffer.GetData() &&
               buffer.GetLockedSize() == buffer.GetVertexCount() * buffer.GetStride();
    }
    locked = buffer.Lock(mode, 0, 0, GFXBufferData::kUploadRestart);
    return locked;
}
}

bool SceneLightmapManager::ComputeMeshSubsetVertexColors(uint32 objectID, uint32 subsetIndex)
{
    Object* object = pScene ? pScene->FindObject(objectID) : nullptr;
    if (!object)
        return false;
    object->Update(false);
    GFXMeshInstance* instance = nullptr;
    if (!FindLightmapCarrier(objectID, instance) || subsetIndex >= instance->GetMesh()->GetSubsetCount())
        return false;
    GFXVertexBuffer* vertices = instance->GetMesh()->GetSubset(subsetIndex)->GetVertexBuffer();
    GFXVertexBuffer* colors = instance->GetSubsetVertexColorBuffer(subsetIndex);
    const GFXMaterial* material = instance->GetSubsetMaterial(subsetIndex);
    if (!vertices || !colors || !material || !(material->GetFlags() & GFXMaterial::kFlagBakedLighting) ||
        colors->GetVertexCount() != vertices->GetVertexCount() || !colors->HasComponent(GFXVertexBuffer::kColor))
        return false;
    bool vertexLock = false, colorLock = false;
    if (!LockWhole(*vertices, GFXBufferData::kLockRead, GFXBufferData::kLockWrite, vertexLock))
        return false;
    if (!LockWhole(*colors, GFXBufferData::kLockWrite, GFXBufferData::kLockRead, colorLock))
    {
        if (vertexLock)
            vertices->Unlock();
        return false;
    }

    // Lights are culled once against the object's sphere.
    Array<BakedLight, kMemoryTagTextures> lights;
    lights.Reserve(64);
    for (uint32 i = 0; i < pScene->GetObjectCount(); ++i)
    {
        const Object* candidate = pScene->GetObjectAt(i);
        BakedLight baked;
        if (candidate->HasType(Object::kTypeLight) && SelectLight(*candidate, *object, instance->GetLightMask(), baked))
            lights.Add(baked);
    }

    const uint32 emissive = material->GetEmissive(), ambient = material->GetAmbient(), diffuse = material->GetDiffuse();
    const uint32 sceneAmbient = pScene->GetAmbientColor();
    uint8 base[3];
    for (uint32 c = 0; c < 3; ++c)
        base[c] = uint8(std::min(255, Channel(emissive, c) + Modulate(Channel(ambient, c), Channel(sceneAmbient, c))));
    const Transform& transform = object->GetTransform();
    for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
    {
        Vector3 position = vertices->ReadVector(v, GFXVertexBuffer::kPosition);
        Vector3 normal = vertices->ReadVector(v, GFXVertexBuffer::kNormal);
        transform.LocalToGlobal(position, true, true, true, true);
        transform.LocalToGlobal(normal, false, true, true, true);
        normal.Normalize();
        uint8 color[3] = {base[0], base[1], base[2]};
        for (const BakedLight& baked : lights)
        {
            const float factor = LightFactor(baked, position, normal);
            if (!(factor > 0.0f))
                continue;
            const uint8* lightColor = baked.pLight->GetColor();
            const bool subtractive = (baked.pLight->GetFlags() & Light::kFlagSubtractive) != 0;
            for (uint32 c = 0; c < 3; ++c)
            {
                const uint8 lit = Modulate(Channel(diffuse, c), lightColor[c]);
                const float share = lit ? std::min(1.0f, factor * float(lit) / 255.0f) : 0.0f;
                const int32 amount = ToByte(share * 255.0f);
                color[c] = uint8(subtractive ? std::max(color[c] - amount, 0) : std::min(color[c] + amount, 255));
            }
        }
        uint8* written = colors->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor);
        written[0] = color[0];
        written[1] = color[1];
        written[2] = color[2];
    }
    if (colorLock)
        colors->Unlock();
    if (vertexLock)
        vertices->Unlock();
    return true;
}
}
