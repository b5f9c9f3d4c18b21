#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>

namespace Quorin::EngineCore
{
// The game options that every emitter obeys. The game sets them on the main thread; steps on the
// updater thread read them, hence the atomics.
class GFXParticleOptions
{
public:
    [[nodiscard]] static bool IsEnabled() { return bEnabled.load(std::memory_order_relaxed); }
    static void SetEnabled(bool enabled) { bEnabled.store(enabled, std::memory_order_relaxed); }
    [[nodiscard]] static bool IsRotationEnabled() { return bRotationEnabled.load(std::memory_order_relaxed); }
    static void SetRotationEnabled(bool enabled) { bRotationEnabled.store(enabled, std::memory_order_relaxed); }
    [[nodiscard]] static uint32 GetMaxParticlesPerEmitter() { return iMaxParticlesPerEmitter.load(std::memory_order_relaxed); }
    static void SetMaxParticlesPerEmitter(uint32 count) { iMaxParticlesPerEmitter.store(count, std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> bEnabled{true};
    static inline std::atomic<bool> bRotationEnabled{true};
    static inline std::atomic<uint32> iMaxParticlesPerEmitter{8192};
};
}
