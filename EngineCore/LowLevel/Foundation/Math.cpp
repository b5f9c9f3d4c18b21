#include "EngineCore/LowLevel/Foundation/Math.h"

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <cmath>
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
            Log::Message(LogCategory::kNone, unit.pMessage);

    SetRandomSeed(uint32(std::time(nullptr)) & 0x7FFFFFFFu);
    SetFastRandomSeed(uint32(std::time(nullptr)) & 0x7FFFFFFFu);
    for (int i = 0; i < 8; ++i)
        Random();
    return true;
}

void Math::SetRandomSeed(uint32 seed) { gRandomState = ParkMillerState(seed); }

uint32 Math::GetRandomSeed() { return uint32(gRandomState); }

uint32 Math::Random()
{
    uint32 state = uint32(gRandomState);
    const uint32 next = Random(state);
    gRandomState = int32(next);
    return next;
}

float Math::RandomFloat() { return float(int32(Random())) * (1.0f / 2147483648.0f); }

uint32 Math::MakeRandomState(uint32 seed) { return uint32(ParkMillerState(seed)); }

uint32 Math::Random(uint32& state)
{
    // Schrage's method keeps the product within 32 bits.
    const int32 s = int32(state);
    int32 r;
    if (s > 127773)
    {
        r = (s % 127773) * 16807 - (s / 127773) * 2836;
        if (r < 1)
            r += kRandomModulus;
    }
    else
        r = (s * 16807) % kRandomModulus;
    state = uint32(r);
    return state;
}

float Math::RandomFloat(uint32& state) { return float(int32(Random(state))) * (1.0f / 2147483648.0f); }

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
    const double sum = double(int32(x0 + x1)) * kScale + double(int32(x1 + x2)) * kScale + double(int32(x2 + x3)) * kScale;
    return float(sum) * spread / 3.0f + centre;
}

bool Math::OrientedBoxesOverlap(const Vector3& halfExtentsA, const Vector3& centerA, const Vector3 axesA[3], const Vector3& halfExtentsB,
                                const Vector3& centerB, const Vector3 axesB[3])
{
    const float a[3] = {halfExtentsA.x, halfExtentsA.y, halfExtentsA.z};
    const float b[3] = {halfExtentsB.x, halfExtentsB.y, halfExtentsB.z};
    const Vector3 offset = centerB - centerA;
    float t[3], R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i)
    {
        t[i] = Dot(offset, axesA[i]);
        for (int j = 0; j < 3; ++j)
        {
            R[i][j] = Dot(axesA[i], axesB[j]);
            // Near-parallel edges make their cross axis all rounding noise on both sides of the
            // comparison; the margin keeps that noise from separating boxes that overlap.
            absR[i][j] = std::fabs(R[i][j]) + 1e-6f;
        }
    }

    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2])
            return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j])
            return false;
    // The nine edge-edge axes Ai × Bj.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) >
                a[i1] * absR[i2][j] + a[i2] * absR[i1][j] + b[j1] * absR[i][j2] + b[j2] * absR[i][j1])
                return false;
        }
    }
    return true;
}

float Math::ComputePolygonArea(const Vector3* points, uint32 count)
{
    // Newell's normal, whose length is the area.
    Vector3 normal;
    for (uint32 i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3& p = points[i];
        const Vector3& q = points[j];
        normal.x += (p.y - q.y) * (p.z + q.z) * 0.5f;
        normal.y += (p.z - q.z) * (p.x + q.x) * 0.5f;
        normal.z += (p.x - q.x) * (p.y + q.y) * 0.5f;
    }
    return normal.GetLength();
}

bool Math::ClipPolygon(const Plane& plane, const Array<Vector3, 0>& input, Array<Vector3, 0>& output)
{
    output.RemoveAll(false, false);
    const uint32 count = input.GetCount();
    if (count == 0)
        return false;

    // Crossings start from the end that is not kept and use the two distances already known: the
    // divisor cannot vanish, and a vertex lying on the plane comes out exactly as it went in.
    // A vertex that the output cannot grow for is skipped.
    Vector3 previous = input[count - 1];
    float previousDistance = plane.GetDistance(previous);
    for (const Vector3& current : input)
    {
        const float distance = plane.GetDistance(current);
        if (distance > 0.0f)
        {
            if (!(previousDistance > 0.0f))
                output.Add(previous + (current - previous) * (previousDistance / (previousDistance - distance)));
            output.Add(current);
        }
        else if (previousDistance > 0.0f)
            output.Add(current + (previous - current) * (distance / (distance - previousDistance)));
        previous = current;
        previousDistance = distance;
    }
    return output.GetCount() > 0;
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

float Math::FastSine(float x)
{
    const float y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

float Math::FastCosine(float x)
{
    constexpr float kPi = 3.14159265f;
    float shifted = x + kPi * 0.5f;
    if (shifted > kPi)
        shifted -= 2.0f * kPi;
    return FastSine(shifted);
}
}
