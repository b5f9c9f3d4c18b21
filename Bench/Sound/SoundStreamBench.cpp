// Ten seconds of microphone sound (11025 Hz mono) through both kinds of sound stream, as the converter
// thread runs them: an input stream encodes what its producer appends, block by block with its noise
// reduction and headers, and an output stream decodes the result at its pace, piece by piece. Races a
// plain IMA ADPCM loop over the same samples, encode then decode (the baseline).
#include "EngineCore/LowLevel/Sound/SNDADPCMState.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
constexpr uint16 kRate = 11025;
constexpr uint32 kSeconds = 10;
// What a microphone callback hands over at a time.
constexpr uint32 kPieceBytes = 4096;

std::vector<int16> MakeVoice()
{
    std::vector<int16> samples(size_t(kRate) * kSeconds);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / kRate;
        samples[i] = int16(6000.0 * std::sin(2.0 * M_PI * 220.0 * t) + 3000.0 * std::sin(2.0 * M_PI * 1330.0 * t) * std::sin(2.0 * M_PI * 3.0 * t));
    }
    return samples;
}

void Configure(SNDStream& stream, uint32 role)
{
    stream.SetRole(role);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kRate);
    stream.SetQuality(1.0f);
}

void TakeInto(SNDStream& stream, std::string& out)
{
    stream.LockOutput();
    Buffer& output = stream.GetOutputBuffer();
    out.append(reinterpret_cast<const char*>(output.GetData()), output.GetDataSize());
    stream.ConsumeOutput(output.GetDataSize());
    stream.UnlockOutput();
}

// Into `codes`, which keeps its room from one run to the next as the baseline's arrays do.
void Encode(const std::vector<int16>& voice, std::string& codes)
{
    SNDStream stream;
    Configure(stream, SNDStream::kRoleInput);
    stream.OpenEncoder();
    codes.clear();
    codes.reserve(voice.size());
    const uint8* bytes = reinterpret_cast<const uint8*>(voice.data());
    const uint32 size = uint32(voice.size() * 2);
    for (uint32 at = 0; at < size; at += kPieceBytes)
    {
        stream.AppendInput(bytes + at, std::min(kPieceBytes, size - at));
        stream.Encode();
        TakeInto(stream, codes);
    }
}

void Decode(const std::string& codes, std::string& pcm)
{
    SNDStream stream;
    Configure(stream, SNDStream::kRoleOutput);
    stream.OpenDecoder();
    pcm.clear();
    pcm.reserve(codes.size() * 4);
    // Pieces of about a tenth of a second, the clock moving by what each holds; two wait ahead.
    const uint32 piece = kRate / 20;
    const float seconds = float(piece * 2) / kRate;
    const uint8* bytes = reinterpret_cast<const uint8*>(codes.data());
    const uint32 size = uint32(codes.size());
    stream.AppendInput(bytes, std::min(piece * 2, size));
    stream.Decode();
    for (uint32 at = piece * 2; at < size + piece * 2; at += piece)
    {
        if (at < size)
            stream.AppendInput(bytes + at, std::min(piece, size - at));
        stream.AdvanceClock(seconds);
        stream.Decode();
        TakeInto(stream, pcm);
    }
}

void BM_SoundStreamBothWays(benchmark::State& state)
{
    const std::vector<int16> voice = MakeVoice();
    size_t decoded = 0;
    std::string codes, pcm;
    for (auto _ : state)
    {
        Encode(voice, codes);
        Decode(codes, pcm);
        decoded = pcm.size() / 2;
        benchmark::DoNotOptimize(pcm.data());
    }
    // The share of the ten seconds that came back (the last piece waits for more input).
    state.counters["decoded"] = double(decoded) / double(voice.size());
}
BENCHMARK(BM_SoundStreamBothWays)->Unit(benchmark::kMillisecond);

void BM_SoundStreamBothWaysBaseline(benchmark::State& state)
{
    const std::vector<int16> voice = MakeVoice();
    std::vector<uint8> codes(voice.size() / 2);
    std::vector<int16> pcm(voice.size());
    for (auto _ : state)
    {
        SNDADPCMState encoder, decoder;
        for (size_t i = 0; i < voice.size(); i += 2)
            codes[i / 2] = uint8(encoder.EncodeSample(voice[i]) << 4 | encoder.EncodeSample(voice[i + 1]));
        for (size_t i = 0; i < codes.size(); ++i)
        {
            pcm[2 * i] = decoder.DecodeCode(uint8(codes[i] >> 4));
            pcm[2 * i + 1] = decoder.DecodeCode(uint8(codes[i] & 15));
        }
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_SoundStreamBothWaysBaseline)->Unit(benchmark::kMillisecond);
}
