// A frame of 10,000 particles (20 emitters of 500): the emitters hand their steps to the updater
// thread and the frame waits for it, against the same integration (age, motion, gravity, drag,
// colour and size keys, spin) of as many particles in a plain loop, in the same run. The figure that
// matters is the ratio of the two times.
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kEmitters = 20;
constexpr uint16 kPerEmitter = 500;
constexpr float kFrameTime = 1.0f / 60.0f;
// Stretches lives so that every particle lives through the whole run.
constexpr float kLifeTimeFactor = 1000.0f;

// Both benchmarks take their settings from here, so a change reaches the two sides alike. Fields
// not set here keep their initial values.
void SetUpSystem(GFXParticleSystemSettings& s)
{
    s.iFlags = GFXParticleSystem::kFlagAutoStart;
    s.iParticleLimit = kPerEmitter;
    s.iInitialBurst = 255;
    s.iEmissionRate = 0;
    s.iLife = 255;
    s.iGravity = 10;
    s.iDrag = 10;
    s.iRotationSpeed = 30;
}

void BM_UpdaterThread(benchmark::State& state)
{
    Log::SetEnabled(false);
    GFXParticleSystemUpdater updater;
    // The updater is a local that the instances reach through a static setter, so the pointer is
    // cleared again before this function returns.
    GFXParticleSystemInstance::SetUpdater(&updater);
    Resource* resource = nullptr;
    GFXParticleSystem::Create(resource);
    GFXParticleSystem* system = static_cast<GFXParticleSystem*>(resource);
    SetUpSystem(*system);
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> emitters;
    for (uint32 i = 0; i < kEmitters; ++i)
    {
        emitters.emplace_back(new (QUORIN_HERE) GFXParticleSystemInstance());
        emitters.back()->SetRandomSeed(i + 1);
        emitters.back()->SetLifeTimeFactor(kLifeTimeFactor);
        emitters.back()->SetParticleSystem(system);
    }
    // Arrays, reset, burst: from here on every frame steps all 10,000.
    for (uint32 frame = 0; frame < 3; ++frame)
    {
        for (auto& emitter : emitters)
            emitter->Update(kFrameTime, false, nullptr);
        updater.WaitForAll();
    }
    uint64 particles = 0;
    for (auto _ : state)
    {
        for (auto& emitter : emitters)
        {
            emitter->Update(kFrameTime, false, nullptr);
            particles += emitter->GetParticleCount();
        }
        updater.WaitForAll();
    }
    // Each iteration must add exactly 20 x 500 = 10,000. Missing particles would make the frame
    // cheaper, so the run aborts rather than report such a time.
    if (particles != uint64(state.iterations()) * kEmitters * kPerEmitter)
        std::abort();
    emitters.clear();
    system->Release();
    GFXParticleSystemInstance::SetUpdater(nullptr);
}
// Wall time is the measure because the stepping happens on the updater's thread, which the CPU
// time of this one would leave out.
BENCHMARK(BM_UpdaterThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An aggregate initialiser below fills the fields by position, so their order matters. fAge counts
// in the units of iLife.
struct PlainParticle
{
    float fAge;
    float aPosition[3];
    float fSize;
    uint32 iColor;
    float aVelocity[3];
    uint8 iLife;
    int8 iGravity;
    uint16 iRotation;
    int8 iSpin;
    uint8 iSizeFactor;
};

// Blends two packed colours byte by byte, with step from 0 (all a) to 255 (all b). The differences
// are signed so that a channel can fall: from 200 to 100 at step 128 gives 200 - 12800 / 255 =
// 150. Within that range of step no channel can spill into its neighbour.
uint32 Mix(uint32 a, uint32 b, int32 step)
{
    uint32 out = 0;
    for (uint32 shift = 0; shift < 32; shift += 8)
    {
        const int32 x = int32((a >> shift) & 0xFF), y = int32((b >> shift) & 0xFF);
        out |= uint32(x + (y - x) * step / 255) << shift;
    }
    return out;
}

void BM_PlainLoop(benchmark::State& state)
{
    GFXParticleSystemSettings s;
    SetUpSystem(s);
    std::vector<PlainParticle> particles(kEmitters * kPerEmitter);
    uint32 seed = 1;
    for (PlainParticle& p : particles)
    {
        // A linear congruential step that wraps at 32 bits. The upper 24 bits over 2^24 give r
        // from 0 up to but not including 1, so about half the particles spin each way.
        seed = seed * 1664525u + 1013904223u;
        const float r = float(seed >> 8) / 16777216.0f;
        p = {0.0f, {0.0f, 0.0f, 0.0f}, 0.1f, s.aColors[0], {r - 0.5f, 8.0f * r, 0.5f - r}, s.iLife, s.iGravity, 0, int8(r > 0.5f ? 127 : -127), 255};
    }
    for (auto _ : state)
    {
        const float t = kFrameTime;
        const float drag = std::fmin(std::fmax(float(s.iDrag) / 127.0f * t * 16.0f, -1.0f), 1.0f);
        // Age grows by 8 units a second over the life factor, about 0.000133 a frame, so a life of
        // 255 lasts some 1.9 million frames.
        const float ageStep = t * 8.0f / kLifeTimeFactor;
        const float spinFactor = float(int32(float(s.iRotationSpeed) * 257.0f));
        const float k1 = float(s.aKeyPositions[0]) / 255.0f, k2 = float(s.aKeyPositions[1]) / 255.0f;
        for (PlainParticle& p : particles)
        {
            p.fAge += ageStep;
            if (p.fAge > float(p.iLife))
                continue;
            for (uint32 a = 0; a < 3; ++a)
                p.aPosition[a] += p.aVelocity[a] * t;
            p.aVelocity[1] -= float(p.iGravity) * t / 32.0f;
            const float fraction = p.fAge / float(p.iLife) * drag;
            for (uint32 a = 0; a < 3; ++a)
                p.aVelocity[a] -= p.aVelocity[a] * fraction;
            const float life = float(p.iLife), t1 = k1 * life, t2 = k2 * life;
            const uint32 key = p.fAge < t1 ? 0 : (p.fAge < t2 ? 1 : 2);
            // The first segment needs no guard, as it is picked only when t1 exceeds a positive
            // age. The 1e-6 keeps the last one from dividing by zero when the second key stands at
            // the end of life.
            const float u = key == 0 ? p.fAge / t1 : (key == 1 ? (p.fAge - t1) / (t2 - t1 + 1e-6f) : (p.fAge - t2) / (life - t2 + 1e-6f));
            p.iColor = Mix(s.aColors[key], s.aColors[key + 1], int32(u * 255.0f));
            p.fSize = (s.aSizes[key] + u * (s.aSizes[key + 1] - s.aSizes[key])) * float(p.iSizeFactor) * s.fSizeScale / 255.0f;
            // A spin of 127 turns by 7710 / 60, cut to 128 steps a frame. Turning back adds 65535
            // - 128 instead, which the modulo makes equal to subtracting 128 without going
            // negative.
            const int32 turn = std::max(1, int32(float(std::abs(int32(p.iSpin))) * spinFactor / 127.0f * t));
            p.iRotation = uint16((int32(p.iRotation) + (p.iSpin >= 1 ? turn : 65535 - turn)) % 65535);
        }
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
