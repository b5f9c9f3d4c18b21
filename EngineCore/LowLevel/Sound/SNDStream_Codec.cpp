#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// The encoder's gain settles at this share of full scale (about 0.657) to leave the codec headroom.
constexpr int32 kEncoderTargetGain = 43086;
// Far past any real elapsed time at any rate: keeps the sample count an int.
constexpr float kMaxStepSamples = float(1 << 30);
// A step with fewer codes left than this ends at a header (after taking its state).
constexpr uint32 kMinCodesAfterHeader = 9;

int16 ReadSample(const uint8* at)
{
    int16 sample;
    std::memcpy(&sample, at, sizeof(sample));
    return sample;
}
}

uint32 SNDStream::DecodeCodes(uint32 codes)
{
    const uint8* input = oInput.GetData();
    const uint32 size = oInput.GetDataSize();
    Buffer& output = oOutput.oBuffer;
    // The caller reserved room for `codes` samples.
    uint8* out = output.GetData() + output.GetDataSize();
    uint32 peak = iPeak;
    const auto add = [&](int16 sample) {
        std::memcpy(out, &sample, sizeof(sample));
        out += sizeof(sample);
        peak = std::max(peak, uint32(std::abs(int32(sample))));
    };
    uint32 position = iInputReadPosition;
    uint32 made = 0;
    while (made < codes && position < size)
    {
        if (oADPCM.CountCodeByte())
        {
            if (input[position] != SNDADPCMState::kHeaderMark)
            {
                oADPCM.MissHeader();
                ++position;
                continue;
            }
            if (size - position < SNDADPCMState::kHeaderSize)
            {
                // Its tail has not arrived: the header is looked at again next step.
                oADPCM.MissHeader();
                break;
            }
            // Taken even where the step ends here: at the converter's pace a step at a low rate holds
            // fewer codes than that, and a stream joined midway would otherwise never find the
            // sender's scale (its sound decoded far too quiet, gated out of the mix as silence).
            oADPCM.ReadHeader(input + position);
            position += SNDADPCMState::kHeaderSize;
            if (position == size || codes - made < kMinCodesAfterHeader)
            {
                oADPCM.EndStepAfterHeader();
                break;
            }
        }
        const uint8 byte = input[position++];
        add(oADPCM.DecodeCode(uint8(byte >> 4)));
        add(oADPCM.DecodeCode(uint8(byte & 15)));
        made += 2;
    }
    output.SetDataSize(output.GetDataSize() + made * 2);
    iPeak = uint16(peak);
    iInputReadPosition = position;
    return made;
}

void SNDStream::Decode()
{
    if (iCodec != kCodecADPCM)
        return;
    MutexLock inputLock(oInputMutex);
    const int32 available = int32(oInput.GetDataSize() - std::min(iInputReadPosition, oInput.GetDataSize()));
    if (iInputBacklog <= 0)
    {
        iInputBacklog = available;
        fProcessedUpTo = fClock;
        return;
    }
    const float due = std::clamp((fClock - fProcessedUpTo + fLag) * float(iSampleRate), 0.0f, kMaxStepSamples);
    const int32 samples = int32(due);
    const int32 half = samples >> 1;
    if (half <= 0)
        return;
    if (int64(half) + (samples >> 7) * 4 >= available)
    {
        // Starving: wait for input and start the clock again.
        iInputBacklog = available;
        fLag = 0.0f;
        fProcessedUpTo = fClock;
        return;
    }
    {
        MutexLock outputLock(oOutput.oMutex);
        Buffer& output = oOutput.oBuffer;
        const uint32 bytes = uint32(half) * 4;
        const uint32 limit = uint32(iSampleRate) * 2 * kMaxOutputSeconds;
        if (output.GetDataSize() + bytes > limit)
            ConsumeOutput(std::min(output.GetDataSize(), output.GetDataSize() + bytes - limit));
        if (output.Reserve(output.GetDataSize() + bytes))
            DecodeCodes(uint32(half) * 2);
        bDecodedDataSeen = true;
        iInputBacklog = int32(oInput.GetDataSize() - std::min(iInputReadPosition, oInput.GetDataSize()));
        const float elapsed = fClock - fProcessedUpTo;
        // Late steps build a lag that the next steps make up for.
        if (fLastInterval > 0.0f && elapsed + fLag > 2.0f * fLastInterval)
            fLag += elapsed - fLastInterval;
        fLastInterval = elapsed;
        fProcessedUpTo = fClock;
    }
}

void SNDStream::ReduceNoise(uint32 samples)
{
    aWork.RemoveAll(false);
    if (aWork.AddEmpty(samples * 2, false) == kNotFound)
        return;
    float* work = aWork.GetData();
    uint8* input = oInput.GetData() + iInputReadPosition;
    for (uint32 i = 0; i < samples; ++i)
        work[i] = float(ReadSample(input + i * 2));
    std::fill(work + samples, work + samples * 2, 0.0f);
    ComputeComplexFFT(work, samples, 1);
    float smallest = std::fabs(work[0]);
    for (uint32 i = 0; i < samples; i += 2)
        smallest = std::min(smallest, std::fabs(work[i]));
    if (!(fNoiseFloor > 0.0f && fNoiseFloor < 16000.0f))
    {
        fNoiseFloor = smallest;
        return;
    }
    fNoiseFloor = 0.2f * smallest + 0.8f * fNoiseFloor;
    const float threshold = 1.5f * fNoiseFloor;
    for (uint32 i = 0; i < samples; i += 2)
        if (std::fabs(work[i]) < threshold)
            work[i] = std::copysign(threshold, work[i]);
    ComputeComplexFFT(work, samples, -1);
    for (uint32 i = 0; i < samples; ++i)
    {
        const int16 sample = int16(std::clamp(work[i] / float(samples), -32768.0f, 32767.0f));
        std::memcpy(input + i * 2, &sample, sizeof(sample));
    }
}

void SNDStream::EncodeSamples(uint32 samples)
{
    Buffer& output = oOutput.oBuffer;
    const uint8* input = oInput.GetData() + iInputReadPosition;
    const uint32 codeBytes = (samples + 1) / 2;
    const uint32 headers = codeBytes / 256 + 1;
    if (!output.Reserve(output.GetDataSize() + codeBytes + headers * SNDADPCMState::kHeaderSize))
        return;
    uint8* const start = output.GetData() + output.GetDataSize();
    uint8* out = start;
    for (uint32 i = 0; i < samples; ++i)
    {
        iEncoderGain = (iEncoderGain + kEncoderTargetGain) >> 1;
        const bool high = (i & 1) == 0;
        if (high && oADPCM.CountCodeByte())
        {
            oADPCM.WriteHeader(out);
            out += SNDADPCMState::kHeaderSize;
        }
        const uint8 code = oADPCM.EncodeSample(int32((int64(iEncoderGain) * ReadSample(input + i * 2)) >> 16));
        // An odd last code stands alone in the high nibble.
        if (high)
            *out = uint8(code << 4);
        else
            *out++ |= code;
    }
    if (samples & 1)
        ++out;
    output.SetDataSize(output.GetDataSize() + uint32(out - start));
}

void SNDStream::Encode()
{
    if (iCodec != kCodecADPCM)
        return;
    MutexLock inputLock(oInputMutex);
    MutexLock outputLock(oOutput.oMutex);
    // The consumer has not taken the last block yet.
    if (oOutput.oBuffer.GetDataSize() != 0)
        return;
    const uint32 available = oInput.GetDataSize() - std::min(iInputReadPosition, oInput.GetDataSize());
    uint32 power = 2;
    while (power < available)
        power <<= 1;
    const uint32 block = power / 2;
    if (block <= uint32(iSampleRate) / 8)
        return;
    const uint32 samples = power / 4;
    ReduceNoise(samples);
    EncodeSamples(samples);
    iInputReadPosition += block;
}

void SNDStream::ComputeComplexFFT(float* data, uint32 n, int32 sign)
{
    const uint32 floats = n * 2;
    for (uint32 i = 0, j = 0; i < floats; i += 2)
    {
        if (j > i)
        {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        uint32 m = n;
        while (m >= 2 && j >= m)
        {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // The twiddles of a run of butterflies, taken once for every group of the stage.
    constexpr uint32 kRun = 64;
    float twiddleReal[kRun], twiddleImaginary[kRun];
    for (uint32 span = 2; span < floats; span <<= 1)
    {
        const double theta = sign * (2.0 * 3.14159265358979323846 / span);
        const double sine = std::sin(0.5 * theta);
        const double wpr = -2.0 * sine * sine;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (uint32 first = 0; first < span; first += 2 * kRun)
        {
            const uint32 count = std::min(kRun, (span - first) / 2);
            for (uint32 k = 0; k < count; ++k)
            {
                // The twiddle follows its recurrence in double; the butterflies work in float.
                twiddleReal[k] = float(wr);
                twiddleImaginary[k] = float(wi);
                const double previous = wr;
                wr = previous * wpr - wi * wpi + wr;
                wi = wi * wpr + previous * wpi + wi;
            }
            for (uint32 group = first; group < floats; group += span * 2)
            {
                float* low = data + group;
                float* high = low + span;
                for (uint32 k = 0; k < count; ++k)
                {
                    const float fr = twiddleReal[k], fi = twiddleImaginary[k];
                    const float real = fr * high[2 * k] - fi * high[2 * k + 1];
                    const float imaginary = fr * high[2 * k + 1] + fi * high[2 * k];
                    high[2 * k] = low[2 * k] - real;
                    high[2 * k + 1] = low[2 * k + 1] - imaginary;
                    low[2 * k] += real;
                    low[2 * k + 1] += imaginary;
                }
            }
        }
    }
}
}
