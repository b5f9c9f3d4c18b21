/*
 * Blends the decoded sound of the mixed mono streams into the stereo mix block. Mix compares its
 * clock with the time already covered, asks ComputeMixChunk how much the audible streams can all
 * supply, has WriteMix add that much, and then consumes the same amount from the mixed streams so
 * they stay in step. It runs with the stream list locked by Run and locks a stream's output only
 * while using it.
 */
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Streams all silent for this long have their decoded sound dropped so the mix does not fall behind.
constexpr float kSilenceSeconds = 0.2f;
// A stream this quiet is only consumed, not mixed.
constexpr uint16 kMixPeakThreshold = 256;

// The 64-bit product is shifted by 16, so a gain of 32768 is one half: 1000 becomes 500.
int16 ApplyGain(int16 sample, int32 gain) { return gain >= SNDStream::kUnitGain ? sample : int16((int64(sample) * gain) >> 16); }

// Two voices at once without clipping: the louder they both are, the more their sum is pulled in.
int16 Combine(int16 a, int16 b) { return int16(uint16(int32(a) + b - ((int32(a) * b) >> 16))); }
}

uint32 SNDConverterThread::ComputeMixChunk()
{
    uint32 chunk = 0;
    for (SNDStream* stream : aStreams)
    {
        if (!(stream->iRole & SNDStream::kRoleMixed))
            continue;
        MutexLock lock(stream->oOutput.oMutex);
        const uint32 size = stream->oOutput.oBuffer.GetDataSize();
        const bool audible = size > stream->iMixSkip && (stream->GetLeftGain() > 0 || stream->GetRightGain() > 0);
        // The shortest supply decides: 400 and 1000 bytes give 400. An audible size is above the
        // skip, so 0 can only mean that none was found.
        if (audible)
            chunk = chunk == 0 ? size - stream->iMixSkip : std::min(chunk, size - stream->iMixSkip);
        // A quiet stream still limits the chunk but adds no sound to it.
        stream->bMixThisPass = audible && stream->iPeak > kMixPeakThreshold;
    }
    return chunk;
}

void SNDConverterThread::WriteMix(uint32 chunk)
{
    Buffer& mix = oMix.oBuffer;
    // Nobody plays the mix (no back end): only the newest seconds are kept.
    const uint32 limit = uint32(oMix.iSampleRate) * 4 * SNDStream::kMaxOutputSeconds;
    if (mix.GetDataSize() + 2 * chunk > limit)
        mix.RemoveLeft(std::min(mix.GetDataSize(), mix.GetDataSize() + 2 * chunk - limit));
    const uint32 start = mix.GetDataSize();
    if (!mix.Reserve(start + 2 * chunk))
        return;
    mix.SetDataSize(start + 2 * chunk);
    int16* frames = reinterpret_cast<int16*>(mix.GetData() + start);
    // Leaves silence of the right length when no stream is loud enough to be mixed.
    std::memset(frames, 0, 2 * chunk);
    bool first = true;
    for (SNDStream* stream : aStreams)
    {
        if (!(stream->iRole & SNDStream::kRoleMixed) || !stream->bMixThisPass)
            continue;
        MutexLock lock(stream->oOutput.oMutex);
        // Rounds the skip down to a whole 16-bit sample.
        const uint8* samples = stream->oOutput.oBuffer.GetData() + (stream->iMixSkip & ~1u);
        const int32 leftGain = stream->GetLeftGain(), rightGain = stream->GetRightGain();
        for (uint32 k = 0; k < chunk / 2; ++k)
        {
            int16 value;
            std::memcpy(&value, samples + 2 * k, sizeof(value));
            const int16 left = ApplyGain(value, leftGain);
            const int16 right = ApplyGain(value, rightGain);
            if (first)
                frames[2 * k] = left, frames[2 * k + 1] = right;
            else if (value != 0)
                frames[2 * k] = Combine(frames[2 * k], left), frames[2 * k + 1] = Combine(frames[2 * k + 1], right);
        }
        first = false;
    }
}

void SNDConverterThread::Mix()
{
    const float behind = fMixClock - fMixedUpTo + fMixLag;
    const float rate = float(oMix.iSampleRate);
    // Mono bytes due: 0.01 s at 22050 is 220 samples, or 440 bytes. A negative value means the mix
    // is still ahead of the clock.
    const int64 need = 2 * int64(std::clamp(behind * rate, -1.0f, float(1 << 30)));
    if (need < 0)
        return;
    const uint32 chunk = ComputeMixChunk();
    if (chunk == 0)
    {
        if (behind > kSilenceSeconds)
        {
            for (SNDStream* stream : aStreams)
                if (stream->iRole & SNDStream::kRoleMixed)
                {
                    MutexLock lock(stream->oOutput.oMutex);
                    if (stream->bDecodedDataSeen)
                        stream->ConsumeOutput(uint32(std::min<int64>(need + stream->iMixSkip, kNotFound - 1)));
                }
            fMixedUpTo = fMixClock;
        }
        return;
    }
    if (chunk < need)
    {
        // Wait for the streams and start again from now.
        fMixLag = 0.0f;
        fMixedUpTo = fMixClock;
        return;
    }
    MutexLock mixLock(oMix.oMutex);
    const float elapsed = fMixClock - fMixedUpTo;
    // A pass that comes more than twice as late as the last one raises the lag, so later passes
    // demand more: intervals of 0.05 and then 0.15 s add 0.10.
    if (fLastMixInterval > 0.0f && elapsed + fMixLag > 2.0f * fLastMixInterval)
        fMixLag += elapsed - fLastMixInterval;
    fLastMixInterval = elapsed;
    // The chunk counts mono bytes, so 4410 of them at 22050 cover 0.1 s beyond the clock.
    fMixedUpTo = fMixClock + float(chunk) / (2.0f * rate);
    WriteMix(chunk);
    for (SNDStream* stream : aStreams)
        if (stream->iRole & SNDStream::kRoleMixed)
        {
            MutexLock lock(stream->oOutput.oMutex);
            stream->ConsumeOutput(chunk + stream->iMixSkip);
        }
}
}
