/*
 * Advances an emitter's work array by one step: births first, then ageing, kill box, colliders,
 * motion, fields and terrain, particle by particle. `Simulate` takes its settings from the `oStep`
 * and `aStepFields` snapshots, folds what the particles share into `StepConstants`, and calls
 * `Emit`, which calls `SpawnParticle` for each birth. Newborn particles pass through the same loop
 * in the step that made them. The array stays dense: live particles fill the first `iWorkCount`
 * slots, in no lasting order. The done bit ends the step, so new work on the particles has to come
 * before it.
 */
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Noise.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleScene.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kPi = GFXParticleSystemSettings::kPi;
constexpr float kTwoPi = 2.0f * kPi;

float WrapAngle(float x)
{
    if (x >= -kPi && x <= kPi)
        return x;
    // Takes off whole turns: 3/2 pi gives floor(1.25) = 1 turn, leaving -pi/2.
    return x - kTwoPi * std::floor((x + kPi) / kTwoPi);
}

// The parabola approximation, over the angle brought into -pi..pi.
float FastSin(float x)
{
    x = WrapAngle(x);
    // The factors are 4/pi and 4/pi², so the curve meets the sine at 0, ±pi/2 and ±pi; the next
    // line bends it closer in between and leaves those points alone.
    const float y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

float FastCos(float x)
{
    x = WrapAngle(x) + kPi / 2.0f;
    // A wrapped angle plus a quarter turn can reach 3/2 pi, where the parabola no longer holds.
    if (x > kPi)
        x -= kTwoPi;
    return FastSin(x);
}

// One byte of a colour key pair, `step` of 255 of the way.
uint32 BlendByte(uint32 a, uint32 b, int32 step, uint32 shift)
{
    // Signed, because the second key may be the lower one: 200 to 100 at step 127 adds -49 and
    // gives 151.
    const int32 from = int32((a >> shift) & 0xFF), to = int32((b >> shift) & 0xFF);
    return uint32(from + (to - from) * step / 255) << shift;
}

uint32 BlendColor(uint32 a, uint32 b, float u)
{
    // Both ends return the key itself, which also keeps `step` within 0..255 for a `u` slightly
    // out of range.
    if (u < 1e-6f)
        return a;
    if (u > 0.999999f)
        return b;
    const int32 step = int32(u * 255.0f);
    return BlendByte(a, b, step, 24) | BlendByte(a, b, step, 16) | BlendByte(a, b, step, 8) | BlendByte(a, b, step, 0);
}

// Multiplies channel by channel with 255 as one, so a white ambient leaves the colour as it is,
// and 128 by 128 gives 64.
uint32 ModulateColor(uint32 color, uint32 ambient)
{
    uint32 result = 0;
    for (uint32 shift = 0; shift < 32; shift += 8)
        result |= (((color >> shift) & 0xFF) * ((ambient >> shift) & 0xFF) / 255) << shift;
    return result;
}

// What every particle of one step shares.
struct StepConstants
{
    float fStep;
    float fDrag;
    float fAgeStep;
    int32 iSpinFactor;
    float aKeys[2];
    float fSizeScale;
    uint32 aColors[4];
    float aSizes[4];
    bool bCustomForce;
    Vector3 vCustomForce;
};

// Expects `fAge` to be at most `iLife`, which `Simulate` ensures by removing older particles
// first. The position moves by the old velocity, so gravity, drag and forces show from the next
// step on.
void UpdateParticle(GFXParticleSystemInstance::Particle& p, const StepConstants& c)
{
    const float t = c.fStep;
    p.vPosition += p.vVelocity * t;
    if (p.iGravity)
        p.vVelocity.y -= float(p.iGravity) * t / 32.0f;
    // A particle of no life has no age fraction to drag by.
    if (std::fabs(c.fDrag) > 1e-6f && p.iLife)
        p.vVelocity -= p.vVelocity * (p.fAge / float(p.iLife) * c.fDrag);

    const float life = float(p.iLife);
    // Key positions become ages: fractions 0.2 and 0.8 of a life of 80 give 16 and 64, so age 40
    // lies in span 1 with `u` about 0.5.
    const float t1 = c.aKeys[0] * life, t2 = c.aKeys[1] * life;
    uint32 key;
    float u;
    // With the first key at 0 this branch is never taken, so the division by `t1` can't be by
    // zero; the other spans add a tiny term for the same reason.
    if (p.fAge < t1)
    {
        key = 0;
        u = p.fAge / t1;
    }
    else if (p.fAge < t2)
    {
        key = 1;
        u = (p.fAge - t1) / (t2 - t1 + 1e-6f);
    }
    else
    {
        key = 2;
        u = (p.fAge - t2) / (life - t2 + 1e-6f);
    }
    p.iColor = BlendColor(c.aColors[key], c.aColors[key + 1], u);
    p.fSize = (c.aSizes[key] + u * (c.aSizes[key + 1] - c.aSizes[key])) * float(p.iSizeFactor) * c.fSizeScale / 255.0f;

    if (c.iSpinFactor)
    {
        // Turns past a full one change nothing; the bound keeps long steps in range.
        const int32 step = std::max(1, int32(std::fmin(float(std::abs(int32(p.iSpin))) * float(c.iSpinFactor) / 127.0f * t, 65535.0f)));
        int32 rotation = int32(p.iRotation) + (p.iSpin >= 1 ? step : -step);
        // 65535 units make a full turn, so the stored angle stays within 0..65534.
        rotation %= 65535;
        p.iRotation = uint16(rotation < 0 ? rotation + 65535 : rotation);
    }
    if (c.bCustomForce)
        p.vVelocity += c.vCustomForce * (float(p.iForceFactor) / 255.0f * t);
}

// A template because the element type is a private struct of the instance class, which a free
// function can't name.
template <typename Fields>
void ApplyFields(const Fields& fields, const Vector3& p, Vector3& v, float t)
{
    for (const auto& f : fields)
    {
        if (f.iKind == GFXParticleField::kKindAttractor)
        {
            if (f.iShape != 0)
                continue;
            const Vector3 d = f.vPosition - p;
            // The pull grows with distance up to 1 and fades beyond it; the added 1 keeps it
            // finite at the centre.
            v += d * (f.fStrength * t / (d.GetSquaredLength() + 1.0f));
        }
        else if (f.iKind == GFXParticleField::kKindVortex)
        {
            const Vector3 d = p - f.vPosition;
            const float h = Dot(d, f.vAxis);
            // What is left of `d` is perpendicular to the axis only if `vAxis` has unit length.
            const Vector3 r = d - f.vAxis * h;
            const float length = r.GetLength();
            // A particle exactly on the axis has no outward direction, so it gets no turning push
            // instead of a division by zero.
            const Vector3 u = length > 0.0f ? r * (1.0f / length) : Vector3();
            const float q = d.GetSquaredLength();
            // Pulls come in pairs, a strength and its falloff over squared distance: 2 and 1 at a
            // squared distance of 3 give 0.5.
            const float radial = f.aPulls[0] / (f.aPulls[1] * q + 1.0f);
            const float axial = f.aPulls[2] / (f.aPulls[3] * q + 1.0f);
            const float orbital = f.aPulls[4] / (f.aPulls[5] * q + 1.0f);
            v += (f.vAxis * axial - (r * radial + Cross(f.vAxis, u)) * orbital) * (t * f.fStrength / (length * length + 1.0f));
        }
        else
        {
            const Vector3 d = p - f.vPosition;
            // Each component samples the other two coordinates, relative to the field, so moving
            // the field moves its noise pattern along.
            v += Vector3(Noise::Turbulence(d.y, d.z, f.fFrequency), Noise::Turbulence(d.x, d.z, f.fFrequency),
                         Noise::Turbulence(d.x, d.y, f.fFrequency)) *
                 (f.fStrength * t);
        }
    }
}
}

void GFXParticleSystemInstance::Simulate(float step, bool forced, GFXParticleScene* scene)
{
    const StepInputs& in = oStep;
    const GFXParticleSystem& system = *in.pSystem;
    iSpawnedCount = 0;
    const bool pastStart = in.fElapsedTime > in.fStartTime;
    // The duration counts from the start time: start 2 and duration 3 emit while the elapsed time
    // is above 2 and up to 5.
    const bool withinDuration = !(system.iFlags & GFXParticleSystem::kFlagEmissionDuration) || in.fElapsedTime <= in.fStartTime + system.fEmissionDuration;
    // `forced` overrides a pause only, not the start time or the duration. Particles already alive
    // are stepped in either case.
    if ((forced || !(GetState() & kStatePaused)) && pastStart && withinDuration)
        Emit(step);

    StepConstants c;
    c.fStep = step;
    // The limit keeps drag from taking more than the whole velocity, which would turn a particle
    // back on long steps.
    c.fDrag = std::clamp(float(system.iDrag) / 127.0f * step * 16.0f, -1.0f, 1.0f);
    // Life counts in eighths of a second: a life of 80 lasts 10 seconds at factor 1 and 20 at
    // factor 2. The factor must not be zero; its setter keeps it at 0.0001 or more.
    c.fAgeStep = step * 8.0f / in.fLifeTimeFactor;
    // A speed of 255 becomes 65535, which at full spin (127) is one turn a second.
    c.iSpinFactor = in.bRotationEnabled ? int32(float(system.iRotationSpeed) * 257.0f) : 0;
    c.aKeys[0] = float(system.aKeyPositions[0]) / 255.0f;
    c.aKeys[1] = float(system.aKeyPositions[1]) / 255.0f;
    c.fSizeScale = system.fSizeScale * in.fUniformScale;
    for (uint32 k = 0; k < 4; ++k)
    {
        // Tinting the four keys once per step spares doing it for each particle.
        c.aColors[k] = (system.iFlags & GFXParticleSystem::kFlagAmbientColor) ? ModulateColor(system.aColors[k], in.iAmbientColor) : system.aColors[k];
        c.aSizes[k] = system.aSizes[k];
    }
    c.bCustomForce = (in.iOptions & kOptionCustomForce) != 0;
    c.vCustomForce = in.vCustomForce;

    // Local particles are stored relative to the owner and are converted only to query the scene.
    // Without a transform there is nothing to convert by.
    const bool local = (system.iFlags & GFXParticleSystem::kFlagLocalSpace) && in.bHasTransform;
    const bool colliders = (system.iFlags & GFXParticleSystem::kFlagColliderCollisions) && scene && scene->HasParticleColliders();
    const bool terrain = (system.iFlags & GFXParticleSystem::kFlagTerrainCollisions) && scene && scene->HasParticleTerrain();
    const bool dieOnHit = (system.iFlags & GFXParticleSystem::kFlagDieOnCollision) != 0;
    const bool killBox = (in.iOptions & kOptionKillBox) != 0;
    const auto toWorld = [&](const Vector3& p) { return local ? ToWorld(p) : p; };

    // No increment here: `die` moves the last particle into slot `i`, and that one still needs its
    // step.
    for (uint32 i = 0; i < iWorkCount;)
    {
        Particle& p = pWorkParticles[i];
        const auto die = [&]
        {
            p = pWorkParticles[iWorkCount - 1];
            --iWorkCount;
        };
        p.fAge += c.fAgeStep;
        if (p.fAge > float(p.iLife))
        {
            die();
            continue;
        }
        // Tests the position before this step's move, so a particle that leaves the box now goes
        // in the next step.
        if (killBox && (p.vPosition.x < in.vKillMin.x || p.vPosition.y < in.vKillMin.y || p.vPosition.z < in.vKillMin.z ||
                        p.vPosition.x > in.vKillMax.x || p.vPosition.y > in.vKillMax.y || p.vPosition.z > in.vKillMax.z))
        {
            die();
            continue;
        }
        if (colliders)
        {
            // The ray covers just the distance of the coming move, so the hit is found before the
            // particle passes the surface. Nearly still particles are skipped, as they have no
            // direction to normalise.
            const float length = p.vVelocity.GetLength() * step;
            Vector3 normal;
            if (length > 1e-6f)
            {
                const Vector3 direction = (local ? TurnToWorld(p.vVelocity) : p.vVelocity) * (1.0f / p.vVelocity.GetLength());
                if (scene->ParticleRayHitsCollider(toWorld(p.vPosition), direction, length, normal))
                {
                    if (dieOnHit)
                    {
                        die();
                        continue;
                    }
                    // Removes the velocity's share along the normal: (3, -4, 0) against (0, 1, 0)
                    // leaves (3, 0, 0).
                    p.vVelocity -= normal * Dot(p.vVelocity, normal);
                }
            }
        }
        UpdateParticle(p, c);
        ApplyFields(aStepFields, p.vPosition, p.vVelocity, step);
        if (terrain)
        {
            const Vector3 world = toWorld(p.vPosition);
            float height = 0.0f;
            Vector3 normal;
            // Terrain is checked after the move, unlike colliders, so it catches particles already
            // below the ground.
            if (scene->GetParticleTerrainHeightAndNormal(world.x, world.z, height, normal) && world.y < height)
            {
                if (dieOnHit)
                {
                    die();
                    continue;
                }
                p.vPosition.y = height;
                p.vVelocity -= normal * Dot(p.vVelocity, normal);
            }
        }
        ++i;
    }
    // The last act of the step: the main thread takes the results once it sees this bit.
    SetStateBits(kStateStepDone);
}

void GFXParticleSystemInstance::Emit(float step)
{
    const GFXParticleSystem& system = *oStep.pSystem;
    // The burst happens once, until its state bit is cleared again, and counts as done even if it
    // spawned nothing.
    if (!(GetState() & kStateBurstDone))
    {
        // Capped at the full capacity: a burst of 128 at factor 1 with room for 200 gives 100
        // particles.
        const float fraction = std::min(float(system.iInitialBurst) / 255.0f * oStep.fInitialCountFactor, 1.0f);
        const uint32 count = uint32(fraction * float(iCapacity));
        for (uint32 i = 0; i < count && iWorkCount < iCapacity; ++i)
            SpawnParticle();
        SetStateBits(kStateBurstDone);
    }
    const float rate = float(system.iEmissionRate) / 255.0f * oStep.fGenerationRateFactor;
    if (iWorkCount < iCapacity && rate > 1e-6f)
    {
        // A full rate fills the whole capacity in one second. The check above also rules out a
        // capacity of zero here.
        const float interval = 1.0f / (rate * float(iCapacity));
        // Pays out the saved time: at an interval of 0.05, 0.12 seconds spawn two particles and
        // leave 0.02 for later.
        while (fEmissionAccumulator > interval && iWorkCount < iCapacity)
        {
            SpawnParticle();
            fEmissionAccumulator -= interval;
        }
    }
    // Added after the loop, so this step's time pays for births in the next one.
    fEmissionAccumulator += step;
}

// The caller must make sure that `iWorkCount` is below `iCapacity`. Each draw advances
// `iRandomState`, so adding, dropping or reordering draws changes every later particle of the same
// seed.
void GFXParticleSystemInstance::SpawnParticle()
{
    const GFXParticleSystem& system = *oStep.pSystem;
    const StepInputs& in = oStep;
    const auto R = [this] { return Math::RandomFloat(iRandomState); };
    // A random reduction by `variation` of 255; no draw when there is none.
    const auto reduce = [&](uint8 variation) { return variation ? 1.0f - float(variation) / 255.0f * R() : 1.0f; };
    const auto angle = [&] { return kTwoPi * R() - kPi; };

    const Vector3 e = in.vTranslation;
    const float A = system.fEmitterAngle, radius = system.fEmitterRadius;
    Vector3 position = e, direction;
    switch (system.iEmitterShape)
    {
    case GFXParticleSystem::kShapePoint:
    {
        // Drawn in separate statements because the order in which constructor arguments are
        // evaluated is not fixed, and the sequence has to be.
        const float x = 2.0f * R() - 1.0f, y = 2.0f * R() - 1.0f;
        direction = Vector3(x, y, 2.0f * R() - 1.0f);
        break;
    }
    case GFXParticleSystem::kShapeCone:
    {
        const float a = A * R();
        const float p = angle();
        // Tilts by up to the emitter angle away from -z, the axis that disc, ring and line
        // emitters also use.
        direction = Vector3(FastSin(a) * FastSin(p), FastSin(a) * FastCos(p), -FastCos(a));
        break;
    }
    case GFXParticleSystem::kShapeDisc:
    case GFXParticleSystem::kShapeRing:
    {
        // An even draw of the radius, not of the area, so a disc is denser towards its centre.
        const float r = system.iEmitterShape == GFXParticleSystem::kShapeDisc ? radius * R() : radius;
        const float p = angle();
        position = e + Vector3(r * FastCos(p), r * FastSin(p), 0.0f);
        direction = Vector3(FastCos(p) * FastSin(A), FastSin(p) * FastSin(A), -FastCos(A));
        break;
    }
    case GFXParticleSystem::kShapeSphere:
    {
        const float p = angle();
        const float q = angle();
        position = e + Vector3(FastCos(p) * FastCos(q), FastSin(p) * FastCos(q), FastSin(q)) * radius;
        direction = position * A;
        break;
    }
    case GFXParticleSystem::kShapeLine:
    {
        const float x = std::fabs(2.0f * radius) < 1e-6f ? -radius : 2.0f * radius * R() - radius;
        position = e + Vector3(x, 0.0f, 0.0f);
        direction = Vector3(0.0f, FastSin(A), -FastCos(A));
        break;
    }
    default:
        break;
    }

    Particle& particle = pWorkParticles[iWorkCount];
    const float speed = in.fInitialSpeed * system.fSpeedScale * (float(system.iSpeed) / 255.0f) * reduce(system.iSpeedVariation);
    const float length = direction.GetLength();
    // Only the direction's heading counts; its length is divided out so that `speed` alone sets
    // the velocity.
    particle.vVelocity = length > 0.0f ? direction * (speed / length) : Vector3();
    particle.fAge = 0.0f;
    // A life of 80 with a variation of 51 is scaled by 0.8 to 1, giving about 64 to 80.
    particle.iLife = uint8(int32(float(system.iLife) * reduce(system.iLifeVariation)));
    particle.iGravity = int8(int32(float(system.iGravity) * reduce(system.iGravityVariation)));
    particle.iSizeFactor = uint8(int32(reduce(system.iSizeVariation) * 255.0f));
    // A starting value, like the colour: the loop in `Simulate` recomputes both in the same step.
    particle.fSize = float(particle.iSizeFactor) * system.aSizes[0] / 255.0f;
    particle.iColor = system.aColors[0];
    particle.iRotation = (system.iFlags & GFXParticleSystem::kFlagRandomRotation) ? uint16(int32(R() * 65535.0f)) : 0;
    particle.iSpin = 0;
    if (system.iRotationSpeed)
    {
        const float amount = reduce(system.iRotationVariation);
        const float sign = 2.0f * R() - 1.0f;
        // The sign picks the way the particle turns, the amount how fast.
        particle.iSpin = int8(int32(amount * 127.0f * (sign > 0.0f ? 1.0f : (sign < 0.0f ? -1.0f : 0.0f))));
    }
    // Fixed at birth: a particle born while the custom force is off keeps 0 and ignores the force
    // if it is switched on later.
    particle.iForceFactor = (in.iOptions & kOptionCustomForce) ? uint8(int32(reduce(system.iForceVariation) * 255.0f)) : 0;

    const Quaternion& q = in.oRotation;
    // A `w` of 1 or -1 with no other part is no rotation, so the work is skipped.
    if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || std::fabs(q.w) != 1.0f)
    {
        // Turns around the emitter's own centre, so the offset is taken out first and added back.
        position = e + (position - e) * q;
        particle.vVelocity = particle.vVelocity * q;
    }
    // World-space particles are converted once, at birth, and stay behind when the owner moves on;
    // local ones keep following it.
    if (!(system.iFlags & GFXParticleSystem::kFlagLocalSpace) && in.bHasTransform)
    {
        position = ToWorld(position);
        particle.vVelocity = TurnToWorld(particle.vVelocity);
    }
    particle.vPosition = position;
    ++iWorkCount;
    ++iSpawnedCount;
}
}
