#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Sound/MicrophoneCapture.h"
#include "EngineCore/LowLevel/Sound/OggMemoryFile.h"
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_AudioBackend.h"

#include <chrono>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace Quorin::EngineCore
{
// The OpenAL Soft back end: a pool of up to 32 sources, sources 0 to 15 for the stream slots (music
// held in memory as Ogg Vorbis, refilled one 16 KiB buffer per frame and stream), 16 to 31 for sound
// effects, which a newer sound takes over by priority when all are busy.
//
// Where it plays: the system's default output, or OpenAL Soft's loopback device, which renders only
// when asked (tests render it and read the samples). Without any output device the loopback device is
// rendered by the frame clock and its samples dropped, so that sounds still end and games run the same.
class AudioBackend_OpenAL : public SNDDevice::AudioBackend, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kMaxSources = 32;
    static constexpr uint32 kStreamSlots = 16;
    static constexpr uint32 kStreamBuffers = 16;
    static constexpr uint32 kStreamBufferBytes = 16384;
    static constexpr uint32 kLoopbackRate = 44100;
    // Reverb presets are numbered 1 to this; 0 is none.
    static constexpr uint32 kReverbPresetCount = 39;

    enum class Output
    {
        // The system's default device, the clock-paced silent one when there is none.
        kSystem,
        // Mono float samples at 44100 Hz, rendered by `RenderLoopback` only.
        kLoopback
    };
    // Taken by the next `Init`.
    static void SetOutput(Output output) { eRequestedOutput = output; }
    // Where the microphone's sound comes from, taken when it is next enabled: null for the system's
    // capture device, else a source that stands in for it (a machine without a microphone).
    static void SetCaptureSource(SNDCaptureSource* source) { pRequestedCapture = source; }

    explicit AudioBackend_OpenAL(SNDDevice& device);
    ~AudioBackend_OpenAL() override;

    // Mixes `frames` mono samples of a loopback output; false on another output.
    bool RenderLoopback(float* samples, uint32 frames);
    [[nodiscard]] SNDAudioSession& GetAudioSession() { return oSession; }
    [[nodiscard]] uint32 GetSourceCount() const { return iSourceCount; }
    // The AL name of a channel's source.
    [[nodiscard]] uint32 GetALSource(uint32 channel) const { return channel < kMaxSources ? aSources[channel].iName : 0; }

    [[nodiscard]] const char* GetName() const override { return "OpenAL"; }
    bool Init(SNDDevice::Capabilities& capabilities) override;
    void PrepareInit() override;
    bool Shutdown() override;
    void Suspend(bool suspend) override;
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up) override;
    int32 PlaySound(SNDSound* sound, const SNDPlaySettings& settings) override;
    int32 PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress) override;
    bool OpenMovieStream(SNDMovieSource* movie) override;
    void CloseMovieStream(SNDMovieSource* movie) override;
    [[nodiscard]] float GetMovieStreamTime(SNDMovieSource* movie) const override;
    void SetChannelPosition(uint32 channel, const Vector3& position) override;
    void SetChannelVelocity(uint32 channel, const Vector3& velocity) override;
    void SetChannelRolloffFactor(uint32 channel, float factor) override;
    void SetChannelReferenceDistance(uint32 channel, float distance) override;
    [[nodiscard]] bool IsChannelPlaying(uint32 channel) const override;
    [[nodiscard]] bool IsChannelPaused(uint32 channel) const override;
    [[nodiscard]] float GetChannelPlaybackProgress(uint32 channel) const override;
    void SetChannelPlaybackProgress(uint32 channel, float progress) override;
    bool PauseChannel(uint32 channel, bool pause) override;
    bool PauseAllChannels(bool pause) override;
    void SetAllChannelsVolume(float volume) override;
    bool StopAllChannels() override;
    bool StopChannel(uint32 channel) override;
    void SetMasterVolume(float volume) override;
    void SetChannelVolume(uint32 channel, float volume) override;
    void SetChannelPitch(uint32 channel, float pitch) override;
    void SetChannelLooping(uint32 channel, bool loop) override;
    bool SampleCreate(uint32& sample, const uint8* data, uint32 size, bool raw, uint32 channels, uint32 rate) override;
    void SampleFree(uint32 sample) override;
    float SampleGetLength(uint32 sample) const override;
    bool StreamCreate(uint32& handle, const uint8* data, uint32 size) override;
    void StreamClose(uint32 handle) override;
    float StreamGetLength(uint32 handle) const override;
    float StreamGetCursor(uint32 handle) const override;
    // Every source sends to one effect slot holding the preset's reverb, heard at the level; none
    // empties the slot. False for an unknown preset and on an output without a reverb effect.
    bool SetReverbPreset(uint32 preset) override;
    void SetReverbLevel(float level) override;
    [[nodiscard]] float GetReverbLevel() const { return fReverbLevel; }
    [[nodiscard]] uint32 GetReverbPreset() const { return iReverbPreset; }
    bool OpenConverterStream(SNDPCMBlock* block) override;
    void CloseConverterStream(SNDPCMBlock* block) override;
    bool EnableMicrophone(bool enable, uint32& rate) override;
    [[nodiscard]] bool GetCapturedSamples(uint32& size, const uint8*& data) override;
    void ReleaseCapturedSamples() override;

private:
    struct ALStream : public TaggedObject<kMemoryTagSounds>
    {
        OggMemoryFile oFile;
        // Set for a movie's sound, which feeds the stream instead of the Ogg file.
        SNDMovieSource* pMovie = nullptr;
        uint32 aALBuffers[kStreamBuffers] = {};
        int64 aBufferPositions[kStreamBuffers] = {};
        uint32 aBufferSizes[kStreamBuffers] = {};
        int64 iTotalBytes = 0;
        uint32 iNextFill = 0;
        uint32 iNextUnqueue = 0;
        int32 iSource = -1;
        int32 iQueued = 0;
        // Set for a converter's PCM block, which feeds the stream instead of the Ogg file.
        SNDPCMBlock* pBlock = nullptr;
    };
    struct ALSource
    {
        uint32 iName = 0;
        ALStream* pStream = nullptr;
        uint32 iSerial = 0;
        float fPriority = 0.0f;
        bool bAllocated = false;
    };
    enum class ReverbEffect
    {
        kNone,
        kEAX,
        kStandard
    };
    enum class ActiveOutput
    {
        kNone,
        kSystem,
        kSilent,
        kLoopback
    };

    static void OnInterruption(void* device, bool begins);
    // An integer property of a source (an AL enum names it).
    [[nodiscard]] static int32 GetSourceInt(uint32 source, int32 what);
    // AL refuses a negative gain and keeps the old one: a script's negative or NaN volume is silence.
    static void SetSourceGain(uint32 source, float volume);
    bool OpenOutput();
    // The output opened by `PrepareInit` when it was opened for the output asked for now, else a new one.
    bool TakeOutput();
    void CloseOutput();
    void LogDriver(SNDDevice::Capabilities& capabilities);
    void GenerateSources();
    // The reverb's slot and effect, when the output offers them; false without.
    bool OpenReverb();
    void CloseReverb();
    void SendToReverb(uint32 source) const;
    bool ApplyReverbPreset(uint32 preset);
    [[nodiscard]] bool IsSourceFree(uint32 index) const;
    int32 ChooseSoundSource(float priority);
    void AdvanceSilentOutput();
    // Fills one AL buffer of a stream with its next PCM; false when nothing came.
    bool FillStreamBuffer(ALStream& stream, uint32 buffer);
    bool FillMovieBuffer(ALStream& stream, uint32 buffer);
    // The first empty stream slot, or -1.
    [[nodiscard]] int32 FindFreeStreamSlot() const;
    void UpdateStream(ALStream& stream);
    bool FillBlockBuffer(ALStream& stream, uint32 buffer);
    // A stream slot with a source, prepared for a feeder that another thread fills (a movie's sound or
    // a PCM block): paused until `Update` has queued its first buffer. Null without a free slot.
    ALStream* OpenFedStream();
    // Closes the slot fed by exactly this movie and block (one of them null).
    void CloseFedStream(const SNDMovieSource* movie, const SNDPCMBlock* block);
    [[nodiscard]] ALStream* GetStream(uint32 handle) const;

    static Output eRequestedOutput;
    static SNDCaptureSource* pRequestedCapture;

    SNDDevice& rDevice;
    SNDAudioSession oSession;
    ActiveOutput eOutput = ActiveOutput::kNone;
    bool bOutputPrepared = false;
    bool bPreparedOutputOpen = false;
    Output ePreparedOutput = Output::kSystem;
    ALCdevice_struct* pALDevice = nullptr;
    ALCcontext_struct* pALContext = nullptr;
    std::chrono::steady_clock::time_point oLastRender;
    float aSilentScratch[1024];
    // The loopback device is rendered this many frames at a time (see `RenderLoopback`); the last
    // `iHeldFrames` of `aHeldFrames` were rendered and not yet handed out.
    static constexpr uint32 kRenderStep = 4;
    float aHeldFrames[kRenderStep];
    uint32 iHeldFrames = 0;
    uint32 iSourceCount = 0;
    uint32 iNextSearch = kStreamSlots;
    uint32 iNextSerial = 1;
    ALSource aSources[kMaxSources];
    ALStream* aStreams[kStreamSlots] = {};
    float fReverbLevel = 0.0f;
    uint32 iReverbPreset = 0;
    ReverbEffect eReverb = ReverbEffect::kNone;
    uint32 iReverbSlot = 0;
    uint32 iReverbEffect = 0;
    bool bReverbRefusalLogged = false;
    uint8 aStreamScratch[kStreamBufferBytes];
    bool bCaptureAvailable = false;
    SNDCaptureSource_OpenAL oSystemCapture;
    MicrophoneCapture oCapture;
};
}
