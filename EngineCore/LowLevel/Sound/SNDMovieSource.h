#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What a movie stream of the back end reads its sound from: the decoded samples of a movie, which
// sits above the sound device. The back end reads them in this order, on the main thread:
// `IsAudioReady`, `LockAudio`, the count and the samples, the channel count and rate, `ConsumeAudio`,
// `UnlockAudio`.
class SNDMovieSource
{
public:
    [[nodiscard]] virtual bool IsAudioReady() = 0;
    virtual void LockAudio() = 0;
    virtual void UnlockAudio() = 0;
    // Interleaved 16-bit samples, sample frame by sample frame.
    [[nodiscard]] virtual const int16* GetAudioSamples() const = 0;
    [[nodiscard]] virtual uint32 GetAudioSampleCount() const = 0;
    // 0 without a sound track.
    [[nodiscard]] virtual uint32 GetAudioChannelCount() const = 0;
    [[nodiscard]] virtual uint32 GetAudioSampleRate() const = 0;
    virtual void ConsumeAudio() = 0;
    // A paused movie pauses its stream.
    [[nodiscard]] virtual bool IsPaused() const = 0;

protected:
    ~SNDMovieSource() = default;
};
}
