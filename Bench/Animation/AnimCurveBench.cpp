// Evaluating 10,000 animation curves a frame against a plain loop of the same interpolation (a
// binary search over separate frame and value arrays, then the same blend), in the same run. The
// figure that matters is the ratio; the baked run shows what the dense form buys.
#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr size_t kCurveCount = 10000;
constexpr uint32 kKeysPerCurve = 24;
constexpr uint32 kLastFrame = 240;

// Keys as two arrays of equal length, where `aFrames[i]` belongs to `aValues[i]`. Frames must
// ascend for the binary search to work.
template <typename Value>
struct PlainCurve
{
    std::vector<uint32> aFrames;
    std::vector<Value> aValues;
};

// The blend factor as the engine computes it, over the keys around `frame`; false outside the keys.
template <typename Value>
bool PlainLocate(const PlainCurve<Value>& curve, float frame, size_t& before, float& u)
{
    // Finds the first key strictly later than `frame`, so a time exactly on a key belongs to the
    // span that starts there, with a blend factor of 0.
    const auto after = std::upper_bound(curve.aFrames.begin(), curve.aFrames.end(), frame, [](float f, uint32 t) { return f < float(t); });
    if (after == curve.aFrames.begin() || after == curve.aFrames.end())
    {
        // Before the first key the first value holds; from the last key on, the last one does. `u`
        // stays unset here, so callers must not read it after false. The curve needs at least one
        // key.
        before = after == curve.aFrames.begin() ? 0 : curve.aFrames.size() - 1;
        return false;
    }
    // With keys at 0, 10 and 20 and `frame` at 15, `after` is the key at 20, `before` becomes 1
    // and `u` is (15 - 10) / 10 = 0.5.
    before = size_t(after - curve.aFrames.begin()) - 1;
    const float t0 = float(curve.aFrames[before]);
    const float span = float(*after) - t0;
    u = (frame - t0) * (std::fabs(span) >= 1e-6f ? 1.0f / span : 0.0f);
    return true;
}

Vector3 PlainEvaluate(const PlainCurve<Vector3>& curve, float frame)
{
    size_t i;
    float u;
    if (!PlainLocate(curve, frame, i, u))
        return curve.aValues[i];
    const Vector3& a = curve.aValues[i];
    // `i + 1` is in range because a true result means that a later key was found.
    const Vector3& b = curve.aValues[i + 1];
    return Vector3(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z));
}

// Spherical blend of two unit quaternions, with the end values held outside the keys.
Quaternion PlainEvaluate(const PlainCurve<Quaternion>& curve, float frame)
{
    size_t i;
    float u;
    if (!PlainLocate(curve, frame, i, u))
        return curve.aValues[i];
    const Quaternion& a = curve.aValues[i];
    Quaternion b = curve.aValues[i + 1];
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation. Flipping `b` when the dot product is
    // negative takes the shorter way round, and leaves `d` at zero or above.
    if (d < 0.0f)
    {
        d = -d;
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    }
    float w0 = 1.0f - u, w1 = u;
    // Nearly equal rotations keep the linear weights, since the sine of their angle is close to
    // zero and would be divided by. A dot product rounded to just over 1 also stays out of `acos`
    // this way.
    if (1.0f - d > 1e-6f)
    {
        const float theta = std::acos(d);
        const float inverseSin = 1.0f / std::sin(theta);
        w0 = std::sin((1.0f - u) * theta) * inverseSin;
        w1 = std::sin(u * theta) * inverseSin;
    }
    return Quaternion(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w);
}

float Difference(const Vector3& a, const Vector3& b) { return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z))); }
// Largest gap in a component. Opposite signs count as different even where the rotation is the
// same, so both sides must choose the same sign to agree.
float Difference(const Quaternion& a, const Quaternion& b)
{
    return std::fmax(std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y)), std::fmax(std::fabs(a.z - b.z), std::fabs(a.w - b.w)));
}

// 10,000 curves of one value type with keys at random frames, in both forms, and their baked copies.
template <typename Value>
struct Curves
{
    std::vector<AnimTrack> aTracks;
    std::vector<AnimTrack> aBaked;
    std::vector<PlainCurve<Value>> aPlain;
    // Cleared by the constructor's check when the engine and the plain loop differ;
    // `EvaluateFrames` then refuses to time anything.
    bool bAgrees = true;

    explicit Curves(uint8 type) : aTracks(kCurveCount), aBaked(kCurveCount), aPlain(kCurveCount)
    {
        // A fixed seed gives the same sequence of random numbers in each run.
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> component(-1.0f, 1.0f);
        std::uniform_int_distribution<uint32> frame(1, kLastFrame - 1);
        for (size_t c = 0; c < kCurveCount; ++c)
        {
            // Both ends are placed first and the other 22 frames are drawn from 1 to 239, without
            // repeats. Each curve therefore covers the full range and has 24 distinct frames.
            std::vector<uint32> frames = {0, kLastFrame};
            while (frames.size() < kKeysPerCurve)
                if (const uint32 f = frame(engine); std::find(frames.begin(), frames.end(), f) == frames.end())
                    frames.push_back(f);
            std::sort(frames.begin(), frames.end());
            aTracks[c].SetType(type);
            aTracks[c].ReserveKeys(kKeysPerCurve);
            for (uint32 f : frames)
            {
                Value value = MakeValue(engine, component);
                aTracks[c].AddKey(f, value);
                // The plain side holds what the curve stored (rotations normalised).
                aPlain[c].aFrames.push_back(f);
                // Reads back the last key, which is the one just added only because the frames
                // were sorted above.
                aPlain[c].aValues.push_back(Stored(aTracks[c], aTracks[c].GetKeyCount() - 1));
            }
            aBaked[c].SetType(type);
            aBaked[c].ReserveKeys(kLastFrame + 1);
            // One key for each whole frame, 0 to 240, so 241 in all. The original keys also lie on
            // whole frames, so no baked span crosses one of them.
            for (uint32 f = 0; f <= kLastFrame; ++f)
            {
                Value value;
                (void)aTracks[c].Evaluate(float(f), value);
                aBaked[c].AddKey(f, value);
            }
            // Declares the keys gapless from the first frame to the last, so it must follow the
            // loop that adds them.
            aBaked[c].SetDense(0, kLastFrame);
        }
        // Starts before the first key and runs past the last one, so the held end values are
        // checked too. Every 97th curve makes 104 of them. The baked copies take no part in this
        // check.
        for (float f = -3.0f; f < kLastFrame + 3.0f; f += 0.37f)
            for (size_t c = 0; c < kCurveCount; c += 97)
            {
                Value value;
                bAgrees = bAgrees && aTracks[c].Evaluate(f, value) && Difference(value, PlainEvaluate(aPlain[c], f)) <= 1e-6f;
            }
        std::fprintf(stderr, "%zu curves of %u keys: engine and plain loop %s\n", kCurveCount, kKeysPerCurve, bAgrees ? "agree" : "DISAGREE");
    }

    // The order in which the arguments draw their numbers is up to the compiler, so the curves may
    // differ between builds; both sides of one run still share them.
    static Value MakeValue(std::mt19937& engine, std::uniform_real_distribution<float>& component)
    {
        if constexpr (std::is_same_v<Value, Vector3>)
            return Vector3(component(engine), component(engine), component(engine));
        else
            return Quaternion(component(engine), component(engine), component(engine), component(engine));
    }
    static Value Stored(const AnimTrack& track, uint32 key)
    {
        const float* v = track.GetKeyValue(key);
        if constexpr (std::is_same_v<Value, Vector3>)
            return Vector3(v[0], v[1], v[2]);
        else
            return Quaternion(v[0], v[1], v[2], v[3]);
    }
};

// One set for each value type, built and checked on first use, then shared by the engine, baked
// and plain runs of that type.
template <typename Value>
const Curves<Value>& GetCurves()
{
    static const Curves<Value> curves(std::is_same_v<Value, Vector3> ? AnimCurve::kTypeVector3 : AnimCurve::kTypeQuaternion);
    return curves;
}

// One iteration is one frame: every curve evaluated at the frame's time, which walks the whole range.
template <typename Value, typename Evaluate>
void EvaluateFrames(benchmark::State& state, Evaluate evaluate)
{
    const Curves<Value>& curves = GetCurves<Value>();
    if (!curves.bAgrees)
    {
        state.SkipWithError("engine and plain loop disagree");
        return;
    }
    float frame = 0.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t c = 0; c < kCurveCount; ++c)
        {
            const Value value = evaluate(curves, c, frame);
            // Adding up a component gives each result a use, so the compiler cannot skip the
            // evaluations.
            sum += value.x;
        }
        benchmark::DoNotOptimize(sum);
        // Runs 0, 0.5, ... 240 and back to 0, a cycle of 481 frames. The last step lands on the
        // final key, where the end value is returned without blending.
        frame = frame >= float(kLastFrame) ? 0.0f : frame + 0.5f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCurveCount));
}

// This and the next two functions share one signature, so `EvaluateFrames` runs the same loop
// around each form and only the evaluation differs.
template <typename Value>
Value Engine(const Curves<Value>& curves, size_t c, float frame)
{
    Value value;
    (void)curves.aTracks[c].Evaluate(frame, value);
    return value;
}
template <typename Value>
Value Baked(const Curves<Value>& curves, size_t c, float frame)
{
    Value value;
    (void)curves.aBaked[c].Evaluate(frame, value);
    return value;
}
template <typename Value>
Value Plain(const Curves<Value>& curves, size_t c, float frame)
{
    return PlainEvaluate(curves.aPlain[c], frame);
}

void BM_EvaluateVectors(benchmark::State& state) { EvaluateFrames<Vector3>(state, Engine<Vector3>); }
void BM_EvaluateVectors_Plain(benchmark::State& state) { EvaluateFrames<Vector3>(state, Plain<Vector3>); }
void BM_EvaluateVectors_Baked(benchmark::State& state) { EvaluateFrames<Vector3>(state, Baked<Vector3>); }
void BM_EvaluateRotations(benchmark::State& state) { EvaluateFrames<Quaternion>(state, Engine<Quaternion>); }
void BM_EvaluateRotations_Plain(benchmark::State& state) { EvaluateFrames<Quaternion>(state, Plain<Quaternion>); }
void BM_EvaluateRotations_Baked(benchmark::State& state) { EvaluateFrames<Quaternion>(state, Baked<Quaternion>); }
}

BENCHMARK(BM_EvaluateVectors);
BENCHMARK(BM_EvaluateVectors_Plain);
BENCHMARK(BM_EvaluateVectors_Baked);
BENCHMARK(BM_EvaluateRotations);
BENCHMARK(BM_EvaluateRotations_Plain);
BENCHMARK(BM_EvaluateRotations_Baked);
