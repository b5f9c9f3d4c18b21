/*
 * Supplies two separate pseudo-random generators and the processor feature queries. Random and
 * RandomFloat advance one state, GaussianRandom the other, so drawing from one never shifts the
 * sequence of the other. Init logs the units found and seeds both from the clock; setting a seed
 * afterwards makes the following draws repeatable.
 */
#include "EngineCore/LowLevel/Core/Math.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <ctime>

#if defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace Quorin::EngineCore
{
namespace
{
int32 gRandomState = 1;
uint32 gFastRandomState = 1;

// Maps 0 to 0 and no other value to 0, so a nonzero state never gets stuck.
uint32 XorShift(uint32 x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Both ends of the range are fixed points of the generator (0 and the modulus), so every seed is
// brought into 1 to modulus - 1.
int32 ParkMillerState(uint32 seed)
{
    const uint32 state = seed % uint32(Math::kRandomModulus);
    return state ? int32(state) : 1;
}
}

bool Math::Init()
{
    static const struct
    {
        bool (*pQuery)();
        const char* pMessage;
    } kUnits[] = {
        {HasSSE, "SSE Processor detected. Using fast math function"},
        {HasVFP, "VFP Processor detected. Using fast math function"},
        {HasVFPU, "VFPU Processor detected. Using fast math function"},
        {HasNEON, "NEON Processor detected. Using fast math function"},
    };
    for (const auto& unit : kUnits)
        if (unit.pQuery())
            Log::Message(0, unit.pMessage);

    SetRandomSeed(uint32(std::time(nullptr)) & 0x7FFFFFFFu);
    SetFastRandomSeed(uint32(std::time(nullptr)) & 0x7FFFFFFFu);
    // Clock seeds a second apart give first draws only 16807 apart (modulo the modulus);
    // discarding eight spreads them.
    for (int i = 0; i < 8; ++i)
        Random();
    return true;
}

void Math::SetRandomSeed(uint32 seed) { gRandomState = ParkMillerState(seed); }

// Gives the current state rather than the seed once set; passing it back to SetRandomSeed resumes
// the sequence from here.
uint32 Math::GetRandomSeed() { return uint32(gRandomState); }

uint32 Math::Random()
{
    // Schrage's method keeps the product within 32 bits.
    const int32 s = gRandomState;
    int32 r;
    // Up to 127773 the direct product fits in int32. Above that, s = 127774 gives 1 * 16807 - 1 *
    // 2836 = 13971, the same remainder without the overflow.
    if (s > 127773)
    {
        r = (s % 127773) * 16807 - (s / 127773) * 2836;
        if (r < 1)
            r += kRandomModulus;
    }
    else
        r = (s * 16807) % kRandomModulus;
    gRandomState = r;
    return uint32(r);
}

// Above 0 and up to 1.0 inclusive, since the largest draws round up to 2147483648 as floats.
float Math::RandomFloat() { return float(int32(Random())) * (1.0f / 2147483648.0f); }

void Math::SetFastRandomSeed(uint32 seed) { gFastRandomState = seed ? seed : 1; }

uint32 Math::GetFastRandomSeed() { return gFastRandomState; }

float Math::GaussianRandom(float centre, float spread)
{
    const uint32 x0 = gFastRandomState;
    const uint32 x1 = XorShift(x0);
    const uint32 x2 = XorShift(x1);
    const uint32 x3 = XorShift(x2);
    gFastRandomState = x3;
    constexpr double kScale = (1.0 / 2147483648.0) * (1.0 + 1.0 / 2147483648.0);
    // Each wrapped sum, read as signed, scales to about -1 to 1. Adding three favours the middle,
    // and dividing by 3 keeps the result within about spread of centre, so there are no long
    // tails.
    const double sum = double(int32(x0 + x1)) * kScale + double(int32(x1 + x2)) * kScale + double(int32(x2 + x3)) * kScale;
    return float(sum) * spread / 3.0f + centre;
}

bool Math::HasSSE()
{
#if defined(__x86_64__) || defined(__i386__)
    // The query may run before the static initialisers that fill the processor model.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse");
#else
    return false;
#endif
}

bool Math::HasVFP()
{
#if defined(__aarch64__)
    return (getauxval(AT_HWCAP) & HWCAP_FP) != 0;
#elif defined(__arm__)
    return (getauxval(AT_HWCAP) & HWCAP_VFP) != 0;
#else
    return false;
#endif
}

// A vector unit of another processor family: never present on the hosts this engine runs on.
bool Math::HasVFPU() { return false; }

bool Math::HasNEON()
{
#if defined(__aarch64__)
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#elif defined(__arm__)
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    return false;
#endif
}
}
