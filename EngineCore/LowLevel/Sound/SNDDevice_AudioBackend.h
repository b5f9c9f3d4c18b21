#pragma once

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMovieSource.h"
#include "EngineCore/LowLevel/Sound/SNDPCMBlock.h"

namespace Quorin::EngineCore
{
// What the device plays through. Channels are plain indices and volumes are final: handles, the
// category volumes and the suspended state are the device's business. The device only passes
// samples, streams and channels that the back end gave it.
class SNDDevice::AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    [[nodiscard]] virtual const char* GetName() const = 0;
    virtual bool Init(Capabilities& capabilities) = 0;
    // The slow part of `Init`, the output opened, run ahead on a thread of its own by
    // `SNDDevice::StartInit`: it touches nothing but the back end's output and logs nothing. The next
    // `Init` takes what it opened.
    virtual void PrepareInit() = 0;
    virtual bool Shutdown() = 0;
    virtual void Suspend(bool suspend) = 0;
    // The listener, then the refill of the streams.
    virtual void Update(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
    // A channel index, or -1.
    virtual int32 PlaySound(SNDSound* sound, const SNDPlaySettings& settings) = 0;
    virtual int32 PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress) = 0;
    // A stream slot fed by a movie's decoded sound; false without a sound track or a free slot.
    virtual bool OpenMovieStream(SNDMovieSource* movie) = 0;
    virtual void CloseMovieStream(SNDMovieSource* movie) = 0;
    // Seconds of the movie's sound queued ahead of what is heard; 0 without a stream.
    [[nodiscard]] virtual float GetMovieStreamTime(SNDMovieSource* movie) const = 0;
    virtual void SetChannelPosition(uint32 channel, const Vector3& position) = 0;
    virtual void SetChannelVelocity(uint32 channel, const Vector3& velocity) = 0;
    virtual void SetChannelRolloffFactor(uint32 channel, float factor) = 0;
    virtual void SetChannelReferenceDistance(uint32 channel, float distance) = 0;
    [[nodiscard]] virtual bool IsChannelPlaying(uint32 channel) const = 0;
    [[nodiscard]] virtual bool IsChannelPaused(uint32 channel) const = 0;
    [[nodiscard]] virtual float GetChannelPlaybackProgress(uint32 channel) const = 0;
    virtual void SetChannelPlaybackProgress(uint32 channel, float progress) = 0;
    virtual bool PauseChannel(uint32 channel, bool pause) = 0;
    // Every source at once; the device itself does not call these two.
    virtual bool PauseAllChannels(bool pause) = 0;
    virtual void SetAllChannelsVolume(float volume) = 0;
    virtual bool StopAllChannels() = 0;
    virtual bool StopChannel(uint32 channel) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual void SetChannelVolume(uint32 channel, float volume) = 0;
    virtual void SetChannelPitch(uint32 channel, float pitch) = 0;
    virtual void SetChannelLooping(uint32 channel, bool loop) = 0;
    virtual bool SampleCreate(uint32& sample, const uint8* data, uint32 size, bool raw, uint32 channels, uint32 rate) = 0;
    virtual void SampleFree(uint32 sample) = 0;
    virtual float SampleGetLength(uint32 sample) const = 0;
    virtual bool StreamCreate(uint32& handle, const uint8* data, uint32 size) = 0;
    virtual void StreamClose(uint32 handle) = 0;
    virtual float StreamGetLength(uint32 handle) const = 0;
    virtual float StreamGetCursor(uint32 handle) const = 0;
    virtual bool SetReverbPreset(uint32 preset) = 0;
    virtual void SetReverbLevel(float level) = 0;
    // A stream slot fed by a PCM block that another thread fills (the converter's); false without a
    // free slot.
    virtual bool OpenConverterStream(SNDPCMBlock* block) = 0;
    virtual void CloseConverterStream(SNDPCMBlock* block) = 0;
    // Starts or stops the microphone at the rate (mono 16-bit); false without capture.
    virtual bool EnableMicrophone(bool enable, uint32& rate) = 0;
    // The bytes captured since the last release, valid until then; false when capture is off or
    // nothing waits.
    [[nodiscard]] virtual bool GetCapturedSamples(uint32& size, const uint8*& data) = 0;
    virtual void ReleaseCapturedSamples() = 0;
};
}
