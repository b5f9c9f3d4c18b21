#pragma once

#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline std::vector<int16> MakeTone(double frequency, double seconds, uint32 rate, double amplitude)
{
    std::vector<int16> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    return samples;
}

// Whatever the stream's output holds, taken as the consumer does.
inline std::string TakeOutput(SNDStream& stream)
{
    stream.LockOutput();
    Buffer& output = stream.GetOutputBuffer();
    std::string bytes(reinterpret_cast<const char*>(output.GetData()), output.GetDataSize());
    stream.ConsumeOutput(output.GetDataSize());
    stream.UnlockOutput();
    return bytes;
}

// The compressed form of mono PCM, as an input stream makes it block by block.
inline std::string EncodeWithStream(const std::vector<int16>& pcm, uint16 rate)
{
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleInput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    stream.SetQuality(1.0f);
    if (!stream.OpenEncoder())
        return {};
    stream.Lock();
    stream.GetInputBuffer().AddData(uint32(pcm.size() * 2), pcm.data());
    stream.Unlock();
    std::string codes;
    for (uint32 before = ~0u; stream.GetInputReadPosition() != before;)
    {
        before = stream.GetInputReadPosition();
        stream.Encode();
        codes += TakeOutput(stream);
    }
    return codes;
}

// Decodes as an output stream does: bytes fed as they come, the clock moving `step` seconds between
// codec steps, until the input runs dry.
inline std::vector<int16> DecodeWithStream(const std::string& codes, uint16 rate, float step = 0.02f)
{
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleOutput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    std::vector<int16> pcm;
    if (!stream.OpenDecoder())
        return pcm;
    size_t fed = 0;
    for (int idle = 0; idle < 3;)
    {
        const size_t piece = std::min<size_t>(4096, codes.size() - fed);
        if (piece && stream.AppendInput(reinterpret_cast<const uint8*>(codes.data() + fed), uint32(piece)))
            fed += piece;
        stream.AdvanceClock(step);
        stream.Decode();
        const std::string bytes = TakeOutput(stream);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        {
            int16 sample;
            std::memcpy(&sample, bytes.data() + i, sizeof(sample));
            pcm.push_back(sample);
        }
        idle = bytes.empty() && fed == codes.size() ? idle + 1 : 0;
    }
    return pcm;
}
}
