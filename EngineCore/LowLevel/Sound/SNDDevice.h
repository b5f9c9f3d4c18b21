#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Sound/SNDPlaySettings.h"

#include <pthread.h>

#include <atomic>

namespace QelX
{
class AudioBackend;
class Plugin;
}

namespace Quorin::EngineCore
{
class SNDMovieSource;
class SNDMusic;
class SNDSound;
class Vector3;
class SNDConverterThread;
class SNDStream;
class FFTransform;
class FFTSampleIter;
struct SNDPCMBlock;

// The sound device over its audio back end. The kernel constructs it; the client starts opening its
// output when it starts and initialises it when a pack opens. It hands out channel handles (channel
// index in bits 0-7, a play serial in bits 8-27) so that a handle kept after its channel was reused,
// stopped or the device suspended does nothing.
class SNDDevice
{
public:
    class AudioBackend;
    class OGGDecompressor;

    struct Capabilities
    {
        uint32 iMusicChannelCount = 0;
        bool bCaptureSupported = false;
        bool bSuspendSupported = false;
        bool bMusicStreamsFromMemory = false;
        bool bCompressedSamplesSupported = false;
        bool bEFXSupported = false;
        bool bEAXPresent[4] = {};
        bool bASASupported = false;
    };

    static constexpr uint32 kChannelCount = 256;
    static constexpr uint32 kDeviceType = 1;
    static constexpr uint32 kPluginBackendSlots = 8;
    static constexpr uint32 kMaxSpectrumBands = 256;
    // The longest recording: at the microphone's highest rate some 53 MB of samples, far inside the
    // recording buffer's 32-bit size.
    static constexpr uint32 kMaxRecordingSeconds = 600;

    SNDDevice();
    ~SNDDevice();
    // The one device of the process (the kernel's), which the sound and music resources play through.
    [[nodiscard]] static SNDDevice* GetInstance() { return pInstance; }
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    // Lifecycle ----------------------------------------------------------------------------------------
    bool Init();
    // Opens the back end's output (the system's audio stack, the slow part of `Init`) on a thread of
    // its own, so that a start need not wait for it. The device stays uninitialised until `Init`, which
    // then answers true at once: its outcome is taken, as `Init` would have taken it (a failed open is
    // a failed `Init`), by the first call that needs the back end, which waits for the thread. Until
    // then the master, sound and music volumes and the listener are kept for it and a `Reset` has
    // nothing to stop. False when nothing was started (initialised already, an open under way, or no
    // thread): `Init` then opens as it always did.
    bool StartInit();
    [[nodiscard]] bool IsInitialized() const { return Settle(); }
    bool Shutdown();
    // Between games: every channel stopped, reverb off.
    void Reset();
    // Pauses the whole output (game pause, audio-session interruption); every operation is refused
    // while suspended.
    void Suspend(bool suspend);
    [[nodiscard]] bool IsSuspended() const { return bSuspended; }
    // Once a frame: the listener and the refill of the music streams.
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up);
    [[nodiscard]] const Capabilities& GetCapabilities() const
    {
        Settle();
        return oCapabilities;
    }
    [[nodiscard]] uint32 GetDeviceType() const { return kDeviceType; }
    [[nodiscard]] AudioBackend* GetActiveBackend() const
    {
        Settle();
        return pActiveBackend;
    }

    // Back ends of native plug-ins -----------------------------------------------------------------------
    // Takes the first `maxCount` entries a plug-in offers into the free plug-in slots (a null entry is
    // skipped, one without a free slot dropped with a warning); the first taken becomes current when
    // none is. The plug-in must outlive them, or `UnregisterAudioBackends` must come first. False, and
    // none taken, when the plug-in throws while it is asked or while its first back end starts.
    bool RegisterAudioBackends(QelX::Plugin& plugin, uint32 maxCount);
    // Null or empty: the current plug-in back end is shut down and forgotten. Otherwise the registered
    // back ends of that name, in slot order, until one initialises and becomes current; false when none
    // does. Playback stays on the active back end either way.
    bool SelectAudioBackend(const char* name);
    void UnregisterAudioBackends();
    [[nodiscard]] QelX::AudioBackend* GetCurrentPluginBackend() const { return pCurrentPluginBackend; }

    // Channels -------------------------------------------------------------------------------------------
    // A handle, or -1 when nothing started. Blocks while the sound is still being decoded.
    int32 PlaySound(SNDSound* sound, const SNDPlaySettings& settings);
    int32 PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress);
    bool StopChannel(int32 handle);
    bool StopAllChannels();
    bool PauseChannel(int32 handle, bool pause);
    [[nodiscard]] bool IsChannelPlaying(int32 handle) const;
    [[nodiscard]] bool IsChannelPaused(int32 handle) const;
    [[nodiscard]] float GetChannelPlaybackProgress(int32 handle) const;
    void SetChannelPlaybackProgress(int32 handle, float progress);
    void SetSoundChannelVolume(int32 handle, float volume);
    void SetMusicChannelVolume(int32 handle, float volume);
    void SetChannelPitch(int32 handle, float pitch);
    void SetChannelLooping(int32 handle, bool loop);
    void SetChannelPosition(int32 handle, const Vector3& position);
    void SetChannelVelocity(int32 handle, const Vector3& velocity);
    void SetChannelRolloffFactor(int32 handle, float factor);
    void SetChannelReferenceDistance(int32 handle, float distance);
    // Whether sounds may be placed in space around the listener (an engine option).
    void EnableSpatialization(bool enable) { bSpatialization = enable; }
    [[nodiscard]] bool IsSpatializationEnabled() const { return bSpatialization; }

    // Volumes ----------------------------------------------------------------------------------------------
    // Clamped to 0..1; the back end plays at volume 0 while muted.
    void SetMasterVolume(float volume);
    [[nodiscard]] float GetMasterVolume() const
    {
        Settle();
        return fMasterVolume;
    }
    void SetMuted(bool muted);
    [[nodiscard]] bool IsMuted() const { return bMuted; }
    // The share of every sound or music started afterwards; channels already playing keep theirs.
    void SetSoundVolume(float volume);
    [[nodiscard]] float GetSoundVolume() const
    {
        Settle();
        return fSoundVolume;
    }
    void SetMusicVolume(float volume);
    [[nodiscard]] float GetMusicVolume() const
    {
        Settle();
        return fMusicVolume;
    }
    bool SetReverbPreset(uint32 preset);
    void SetReverbLevel(float level);

    // Samples and streams of the sound and music resources -------------------------------------------------
    bool CreateSample(uint32& sample, const char* name, const uint8* data, uint32 size, bool raw, uint32 channels, uint32 rate);
    void FreeSample(uint32 sample);
    [[nodiscard]] float GetSampleLength(uint32 sample) const;
    // The image stays the caller's and must outlive the stream.
    bool CreateStream(uint32& handle, const char* name, const uint8* data, uint32 size);
    void CloseStream(uint32 handle);
    [[nodiscard]] float GetStreamLength(uint32 handle) const;
    [[nodiscard]] float GetStreamCursor(uint32 handle) const;
    // A movie's sound track played through a stream of its own; opened and closed under the device's
    // lock, so never while the back end refills its streams.
    bool OpenMovieStream(SNDMovieSource* movie);
    void CloseMovieStream(SNDMovieSource* movie);
    [[nodiscard]] float GetMovieStreamTime(SNDMovieSource* movie);

    // File probes ------------------------------------------------------------------------------------------
    // Channel count, rate, seconds and 16-bit PCM byte length of an Ogg Vorbis image; the PCM length
    // is the header's claim, in 64 bits.
    [[nodiscard]] static bool GetOggInfo(const uint8* data, uint32 size, uint32& channels, uint32& rate, float& length, int64& pcmBytes);
    // A 16-bit PCM WAV image: its channels, rate, seconds, data bytes and their offset.
    [[nodiscard]] static bool GetWAVInfo(const uint8* data, uint32 size, uint32& channels, uint32& rate, float& length, uint32& dataBytes,
                                         uint32& dataOffset);
    // Decodes a whole Ogg Vorbis image into `output`, refused when its PCM does not fit `capacity`.
    static bool DecodeOggVorbis(const uint8* data, uint32 size, uint32 capacity, uint8* output, uint32& decodedBytes, bool& tooSmall);
    // The clamped inverse-distance gain the back end applies to its sources.
    [[nodiscard]] static float ComputeSpatializationGain(float distance, float rolloff, float referenceDistance);

    // Live sound streams -----------------------------------------------------------------------------------
    // The converter thread runs their codecs while any is registered. Registering opens the stream's
    // codec; a stream whose codec does not open stays silent and unregistered.
    bool RegisterStream(SNDStream* stream);
    void UnregisterStream(SNDStream* stream);
    [[nodiscard]] SNDConverterThread& GetConverter() { return *pConverter; }
    // A PCM block filled by the converter thread, played on a stream of its own; under the device's
    // lock, so never while the back end refills its streams.
    bool OpenConverterStream(SNDPCMBlock* block);
    void CloseConverterStream(SNDPCMBlock* block);

    // The microphone ----------------------------------------------------------------------------------------
    // Capture of mono 16-bit sound at the microphone rate; turning it off ends a recording first.
    bool EnableMicrophone(bool enable);
    // One of 5000, 8000, 11025, 22050 and 44100 (the nearest below, 5000 under 8000); taken at the
    // next `EnableMicrophone`.
    void SetMicrophoneRate(uint32 rate);
    [[nodiscard]] uint32 GetMicrophoneRate() const { return iMicrophoneRate; }
    [[nodiscard]] uint32 GetMicrophoneChannelCount() const { return 1; }
    // The peak of the last captured block, 0..1.
    [[nodiscard]] float GetMicrophoneActivityLevel() const { return fMicrophoneLevel; }
    void SetMicrophoneSpectrumWidth(uint32 width) { iSpectrumWidth = width < kMaxSpectrumBands ? width : kMaxSpectrumBands; }
    [[nodiscard]] uint32 GetMicrophoneSpectrumWidth() const { return iSpectrumWidth; }
    [[nodiscard]] float GetMicrophoneSpectrumLevel(uint32 band) const { return band < kMaxSpectrumBands ? aSpectrumLevels[band] : 0.0f; }
    bool EnableMicrophoneSpectrumAnalyzer(bool enable);
    [[nodiscard]] bool IsMicrophoneSpectrumAnalyzerEnabled() const { return pSpectrum != nullptr; }
    void SetMicrophoneRecordingQuality(float quality);
    [[nodiscard]] float GetMicrophoneRecordingQuality() const { return fRecordingQuality; }
    // Records what the microphone captures until `StopRecording`, which stores it in the cache as the
    // music file "<name>.mus" (an Ogg Vorbis file). Refused while recording or diffusing. A recording
    // that reaches `kMaxRecordingSeconds` stops there, with a warning, at the next `Update`.
    bool StartMicrophoneRecording(const String& name);
    // Compresses what the microphone captures for other players (a stream the converter runs).
    // Refused while recording or diffusing.
    bool StartMicrophoneDiffusion();
    void StopRecording();
    [[nodiscard]] bool IsMicrophoneRecording() const { return bRecording; }
    [[nodiscard]] bool IsMicrophoneDiffusing() const { return bRecording && pDiffusion; }
    // What the microphone produced so far: the compressed bytes of a diffusion, else the PCM of a
    // recording; between the lock and the unlock.
    void LockMicrophoneBuffer();
    void UnlockMicrophoneBuffer();
    [[nodiscard]] Buffer& GetMicrophoneBuffer();
    void ClearMicrophoneBuffer();
    // Scales the recorded PCM so its peak becomes 32767; nothing when silent or already at the top.
    void NormalizeRecording();
    // The recorded PCM as a whole Ogg Vorbis file in the encoded buffer.
    bool EncodeRecording();
    [[nodiscard]] const Buffer& GetEncodedRecording() const { return oEncodedRecording; }

private:
    enum class BackendStart : uint8
    {
        kStarted,
        kRefused,
        kThrew
    };
    // `SelectAudioBackend`, telling a refusal from a back end that threw.
    BackendStart SelectPluginBackend(const char* name);

    enum : uint8
    {
        kOpeningNone,
        // `StartInit`'s thread runs or ran; no `Init` took it yet.
        kOpeningStarted,
        // `Init` took it: the first call that needs the back end settles it.
        kOpeningClaimed
    };
    // What was asked of the device while its claimed open went on, done once it is settled.
    struct Deferred
    {
        bool bMasterVolume = false;
        bool bSoundVolume = false;
        bool bMusicVolume = false;
        bool bListener = false;
        float fMasterVolume = 0.0f;
        float fSoundVolume = 0.0f;
        float fMusicVolume = 0.0f;
        float aListener[9] = {};
    };

    static void* PrepareBackend(void* backend);
    // True when it claimed an open that `StartInit` started.
    bool ClaimStartedOpening();
    // Whether the device is initialised, once a claimed open was waited for and its outcome taken (on
    // whichever thread comes first). Every call that needs the back end or the device's state comes
    // through here, never with the device's lock held.
    bool Settle() const;
    // The settling alone, reading none of the state `Shutdown` changes: false while an open is started
    // and not yet claimed. For the converter thread, which reads that state under the device's lock.
    bool SettleOpening() const;
    void SettleClaimedOpening();
    // While a claimed open goes on, `keep` notes the call for the settling; false when the device is
    // settled (or was never claimed) and the caller goes on itself.
    template <typename F>
    bool DeferWhileOpening(F&& keep);
    void ApplyDeferred(const Deferred& deferred);
    void ApplyMasterVolume(float volume);
    void ApplyListener(const Vector3& position, const Vector3& forward, const Vector3& up);
    // The level and the spectrum of a block of captured bytes.
    void MeasureMicrophoneBlock(const uint8* data, uint32 size);
    void TakeCapturedSamples();
    // Ends a recording that reached its limit; outside the device's lock.
    void StopFullRecording();
    void DestroySpectrumAnalyzer();
    void DestroyDiffusion();

    [[nodiscard]] bool IsReady() const { return Settle() && !bSuspended && pActiveBackend; }
    // The channel index of a valid handle, else -1.
    [[nodiscard]] int32 GetChannelIndex(int32 handle) const;
    int32 MakeHandle(int32 index);
    // Calls `f` with the channel index of a valid handle.
    template <typename F>
    void WithChannel(int32 handle, F&& f);
    // The same, only while spatialization is allowed.
    template <typename F>
    void WithSpatialChannel(int32 handle, F&& f);

    static SNDDevice* pInstance;

    Capabilities oCapabilities;
    bool bInitialized = false;
    std::atomic<uint8> eOpening{kOpeningNone};
    // Held while a claimed open is settled and while a call is deferred.
    Mutex oOpeningMutex;
    pthread_t oOpeningThread{};
    Deferred oDeferred;
    bool bSuspended = false;
    bool bSpatialization = true;
    bool bMuted = false;
    float fMasterVolume = 0.5f;
    float fMusicVolume = 1.0f;
    float fSoundVolume = 1.0f;
    int32 aChannels[kChannelCount];
    uint32 iNextSerial = 1;
    Mutex oMutex;
    AudioBackend* pOpenALBackend = nullptr;
    AudioBackend* pActiveBackend = nullptr;
    QelX::AudioBackend* pCurrentPluginBackend = nullptr;
    // The name as the back end gave it when it was taken.
    struct PluginBackend
    {
        QelX::AudioBackend* pBackend = nullptr;
        const char* pName = nullptr;
    };
    PluginBackend aPluginBackends[kPluginBackendSlots] = {};
    SNDConverterThread* pConverter = nullptr;

    bool bRecording = false;
    uint32 iMicrophoneRate = 11025;
    float fMicrophoneLevel = 0.0f;
    uint32 iSpectrumWidth = kMaxSpectrumBands;
    float aSpectrumLevels[kMaxSpectrumBands] = {};
    String sRecordingName;
    SNDStream* pDiffusion = nullptr;
    // A script starts the recording and chooses its length: its samples count against the script
    // memory budget.
    class RecordingBuffer : public Buffer
    {
    protected:
        bool Allocate(void*& block, uint32 size) override { return AllocateBlock(block, size, kMemoryTagScriptValues, __FILE__, __LINE__); }
    };
    RecordingBuffer oRecordedPCM;
    uint32 iRecordingLimit = 0;
    // Set under the device's lock when the recording reached its limit; the stop comes after the lock.
    std::atomic<bool> bRecordingFull{false};
    Mutex oRecordedPCMMutex;
    Buffer oEncodedRecording;
    FFTransform* pSpectrum = nullptr;
    FFTSampleIter* pSpectrumSamples = nullptr;
    float fRecordingQuality = 0.1f;
};
}
