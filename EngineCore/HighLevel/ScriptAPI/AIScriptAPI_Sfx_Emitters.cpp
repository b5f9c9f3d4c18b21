#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx_Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

namespace Quorin::EngineCore::SfxPackage
{
namespace
{
constexpr Conventions::Parts kDirection{false, true, true, true};

// (x, y, z) carried into the object's space as a direction: no translation.
Vector3 DirectionToObject(const Transform& transform, float x, float y, float z, uint32 space)
{
    return ToObject(transform, x, y, z, space, kDirection);
}

// The live particles lie packed from 0; one past them is nil, never a read past the array.
const GFXParticle* AliveParticle(const Emitter& emitter, uint32 particle)
{
    return particle < emitter.GetParticleCount() && emitter.GetParticles() ? &emitter.GetParticles()[particle] : nullptr;
}

bool UsesKillBox(const Emitter& emitter) { return (emitter.GetOptions() & Emitter::kOptionKillBox) != 0; }
bool UsesCustomForce(const Emitter& emitter) { return (emitter.GetOptions() & Emitter::kOptionCustomForce) != 0; }
}

void SetEmitterTranslation(Item<Emitter> emitter, float x, float y, float z, uint32 space)
{
    emitter->vTranslation = ToObject(emitter.GetTransform(), x, y, z, space, Conventions::kPoint);
}

void SetEmitterRotation(Item<Emitter> emitter, float x, float y, float z, uint32 space)
{
    Quaternion q = Conventions::EulerToRotation(x, y, z);
    const Transform& transform = emitter.GetTransform();
    if (space == kGlobalSpace)
        transform.GlobalToLocal(q);
    else if (space == kParentSpace && (transform.GetFlags() & Transform::kFlagRotation))
    {
        // q times the conjugate of the object's own rotation, relative to its parent.
        const Quaternion& r = transform.GetRotation();
        q = Quaternion(q.x * r.w - q.w * r.x + r.y * q.z - r.z * q.y, q.y * r.w - q.w * r.y + r.z * q.x - r.x * q.z,
                       q.z * r.w - q.w * r.z + r.x * q.y - r.y * q.x, q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z);
    }
    emitter->oRotation = q;
}

void SetEmitterPosition(Item<Emitter> emitter, float x, float y, float z) { emitter->vTranslation = Vector3(x, y, z); }

void SetEmitterOrientation(Item<Emitter> emitter, float x, float y, float z) { emitter->oRotation = Conventions::EulerToRotation(x, y, z); }

One GetEmitterInitialSpeedFactor(Item<Emitter> emitter) { return {emitter->GetInitialSpeed() * 0.125f}; }

// The low 16 bits of the whole number: the emitter's storage stays within its own bounds whatever the
// limit (the particle system, the game option and the engine's ceiling all cap it).
void SetEmitterMaxCountLimit(Item<Emitter> emitter, int32 limit) { emitter->SetParticleLimit(uint16(uint32(limit))); }

ScriptDefaulted<uint32, Whole<1>> GetEmitterMaxCountLimit(Item<Emitter> emitter) { return {emitter->GetParticleLimit()}; }

uint32 GetEmitterAliveParticleCount(Item<Emitter> emitter) { return emitter->GetParticleCount(); }

Triple GetEmitterAliveParticlePosition(Item<Emitter> emitter, uint32 particle)
{
    const GFXParticle* alive = AliveParticle(*emitter.pTarget, particle);
    return alive ? Present(alive->vPosition) : Triple();
}

Number GetEmitterAliveParticleSize(Item<Emitter> emitter, uint32 particle)
{
    const GFXParticle* alive = AliveParticle(*emitter.pTarget, particle);
    return alive ? Number{alive->fSize, true} : Number();
}

String GetEmitterName(Item<Emitter> emitter)
{
    const GFXParticleSystem* system = emitter->GetParticleSystem();
    return system ? system->GetName() : String();
}

// The corners as given: a minimum above the maximum is the script's choice.
void SetEmitterKillBox(Item<Emitter> emitter, float xmin, float ymin, float zmin, float xmax, float ymax, float zmax)
{
    emitter->SetKillBox(Vector3(xmin, ymin, zmin), Vector3(xmax, ymax, zmax), UsesKillBox(*emitter.pTarget));
}

Box GetEmitterKillBox(Item<Emitter> emitter)
{
    const Vector3& low = emitter->GetKillBoxMin();
    const Vector3& high = emitter->GetKillBoxMax();
    return {{low.x}, {low.y}, {low.z}, {high.x}, {high.y}, {high.z}};
}

void SetEmitterUseKillBox(Item<Emitter> emitter, bool use) { emitter->SetKillBox(emitter->GetKillBoxMin(), emitter->GetKillBoxMax(), use); }

bool GetEmitterUseKillBox(Item<Emitter> emitter) { return UsesKillBox(*emitter.pTarget); }

void SetEmitterUseCustomForce(Item<Emitter> emitter, bool use) { emitter->SetCustomForce(emitter->GetCustomForce(), use); }

bool GetEmitterUseCustomForce(Item<Emitter> emitter) { return UsesCustomForce(*emitter.pTarget); }

void SetEmitterCustomForce(Item<Emitter> emitter, float x, float y, float z, uint32 space)
{
    emitter->SetCustomForce(DirectionToObject(emitter.GetTransform(), x, y, z, space), UsesCustomForce(*emitter.pTarget));
}

std::tuple<float, float, float> GetEmitterCustomForce(Item<Emitter> emitter)
{
    const Vector3& force = emitter->GetCustomForce();
    return {force.x, force.y, force.z};
}
}
