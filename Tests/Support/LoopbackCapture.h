#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Renders `seconds` of a loopback output (mono at its rate), one game frame at a time, the device
// updated before each frame as the game does.
inline std::vector<float> CaptureLoopback(SNDDevice& device, double seconds)
{
    constexpr uint32 kRate = AudioBackend_OpenAL::kLoopbackRate;
    constexpr uint32 kFrame = kRate / 60;
    AudioBackend_OpenAL& backend = *static_cast<AudioBackend_OpenAL*>(device.GetActiveBackend());
    std::vector<float> samples(size_t(seconds * kRate));
    const Vector3 origin(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
    for (size_t at = 0; at < samples.size(); at += kFrame)
    {
        device.Update(origin, forward, up);
        const size_t count = at + kFrame <= samples.size() ? kFrame : samples.size() - at;
        backend.RenderLoopback(samples.data() + at, uint32(count));
    }
    return samples;
}

inline double CapturedRms(const std::vector<float>& samples, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}
}
