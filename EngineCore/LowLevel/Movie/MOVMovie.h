#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Sound/SNDMovieSource.h"

#include <atomic>

namespace Quorin::EngineCore
{
class GFXTexture;
struct MOVOggState;

// A movie (kind 16, "ogg" files in "Movies/"): one Ogg Theora stream with at most one Vorbis stream,
// played into a texture. Whatever shows it asks for the texture once per draw, which applies pending
// requests and uploads decoded frames at the movie's pace; the player thread advances the clock and
// decodes (audio, video, colour conversion) under the decode lock; the sound plays through the sound
// device's movie stream.
class MOVMovie : public Resource, public SNDMovieSource, public TaggedObject<kMemoryTagMovies>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kMovie;

    enum Flag : uint32
    {
        kFlagPaused = 0x01,
        kFlagRewindPending = 0x02,
        kFlagBuffering = 0x04,
        kFlagOpenDeferred = 0x10,
        kFlagColorKey = 0x20,
        kFlagStartOnFirstDraw = 0x40
    };

    // The largest coded frame a movie may have: its frame buffer and texture are sized from it.
    static constexpr uint16 kMaxVideoSide = 4096;

    static bool Create(Resource*& resource);

    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String&) override { return false; }

    // A local path or a "file://" URL of an "ogg" file (temporary movies).
    bool Open(const String& path);

    // Playback control: flags only, applied at the next draw or player step.
    bool Play();
    void Pause();
    void Stop();
    // Key red × 2^24 + green × 2^16 + blue × 2^8 + tolerance; from the next converted frame.
    void SetTransparentColor(uint32 key);
    void DisableTransparentColor();
    [[nodiscard]] uint32 GetTransparentColor() const { return iColorKey.load(std::memory_order_relaxed); }

    // Once per draw: pending rewinds and starts, then the upload of a frame whose time has come.
    [[nodiscard]] GFXTexture* GetTexture();
    // Seconds of the frame held by the decoder.
    [[nodiscard]] float GetPlaybackCursor() const;
    [[nodiscard]] float GetPlaybackProgress() const;
    // Played through: the whole file read, and paused on its last frame by itself (not by a stop,
    // which rewinds it).
    [[nodiscard]] bool HasEnded() const;
    [[nodiscard]] float GetBufferingProgress();

    [[nodiscard]] uint32 GetFlags() const { return iFlags.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsPaused() const override { return GetFlags() & kFlagPaused; }
    [[nodiscard]] float GetClock() const { return fClock.load(std::memory_order_acquire); }
    [[nodiscard]] float GetFrameRate() const { return fFrameRate; }
    [[nodiscard]] float GetFrameDuration() const { return fFrameDuration; }
    [[nodiscard]] uint16 GetVideoWidth() const { return iVideoWidth; }
    [[nodiscard]] uint16 GetVideoHeight() const { return iVideoHeight; }
    [[nodiscard]] uint16 GetTextureWidth() const { return iTextureWidth; }
    [[nodiscard]] uint16 GetTextureHeight() const { return iTextureHeight; }
    // The converted frame (texture width × height pixels, bottom row first) the texture shows.
    [[nodiscard]] const uint8* GetFrameBuffer() const { return pFrameBuffer; }
    [[nodiscard]] bool IsFrameReady() const { return bFrameReady.load(std::memory_order_acquire); }

    // Player thread side, while the decode lock is held -----------------------------------------------
    bool TryLockDecode() { return oDecodeLock.TryLock(); }
    void UnlockDecode() { oDecodeLock.Unlock(); }
    void AdvanceClock(float seconds) { fClock.store(GetClock() + seconds, std::memory_order_release); }
    bool DecodeAudio();
    void DecodeVideo();
    bool ConvertFrame();
    // The buffering rule of the player: once the video caught up with the clock and enough arrived.
    void LeaveBufferingWhenReady();

    // Sound side ---------------------------------------------------------------------------------------
    [[nodiscard]] bool IsAudioReady() override;
    void LockAudio() override { oAudioLock.Lock(); }
    void UnlockAudio() override { oAudioLock.Unlock(); }
    [[nodiscard]] const int16* GetAudioSamples() const override { return aPCM.GetData(); }
    [[nodiscard]] uint32 GetAudioSampleCount() const override { return aPCM.GetCount(); }
    [[nodiscard]] uint32 GetAudioChannelCount() const override;
    [[nodiscard]] uint32 GetAudioSampleRate() const override;
    void ConsumeAudio() override;

private:
    friend class ResourceSupport;

    MOVMovie();
    ~MOVMovie() override;

    void SetFlags(uint32 flags) { iFlags.fetch_or(flags, std::memory_order_acq_rel); }
    void ClearFlags(uint32 flags) { iFlags.fetch_and(~flags, std::memory_order_acq_rel); }
    [[nodiscard]] bool IsOgg() const { return bOggSource && pOgg; }
    // After a successful open: texture and frame buffer, registration, sound stream.
    bool CreateFrameTexture();
    void ClearFrame();
    void SetFrameAlpha();
    void FreeFrameBuffer();
    void ReleaseTexture();
    void Rewind();
    void UploadFrame();
    // Stops the sound, unregisters from the player and closes the decoders.
    void CloseStreams();

    // The Ogg Theora decoding (MOVMovie_Ogg*.cpp).
    bool OpenOgg(const String* path);
    void CloseOgg();
    bool DecodeAudioOgg();
    bool DecodeVideoOgg();
    bool ConvertFrameOgg();
    void UploadFrameOgg();
    [[nodiscard]] float GetPlaybackProgressOgg() const;
    [[nodiscard]] float GetBufferingProgressOgg();
    bool OpenOggFile(const String* path);
    // A streamed file's window can take more of it.
    [[nodiscard]] bool HasStreamRoom();
    bool ReadOggHeaders();
    bool StartOggDecoders();
    uint32 FeedOgg();
    void DistributeOggPages();
    // The end of the arrived data: a complete file pauses on its last frame, a streaming one buffers.
    // True when the decode step ends there.
    bool HandleOggEndOfData();
    // Drops what the sync layer took from the front of a streaming file's buffer.
    void DropConsumedOggData();
    // Takes the next packet of a stream into the state's packet; false when none is ready.
    bool NextOggPacket(bool video);
    void AppendAudio(float** pcm, uint32 frames, uint32 channels);
    void UpdateCatchUpWindow(uint32 decoded);

    std::atomic<uint32> iFlags{kFlagPaused | kFlagStartOnFirstDraw};
    std::atomic<float> fClock{0.0f};
    float fFrameRate = 0.0f;
    float fFrameDuration = 0.0f;
    float fLastUploadTime = 0.0f;
    // Movie-clock time at which the converted frame is due; written before the frame-ready flag.
    float fReadyFrameTime = 0.0f;
    float fCatchUpWindow = 0.0f;
    uint32 iFramesInLastStep = 0;
    uint16 iVideoWidth = 0;
    uint16 iVideoHeight = 0;
    uint16 iTextureWidth = 0;
    uint16 iTextureHeight = 0;
    GFXTexture* pTexture = nullptr;
    uint8* pFrameBuffer = nullptr;
    uint32 iFrameBufferSize = 0;
    std::atomic<bool> bNewFrame{false};
    std::atomic<bool> bFrameReady{false};
    std::atomic<uint32> iColorKey{0};
    uint32 bOggSource = 0;
    Array<int16, kMemoryTagMovies> aPCM;
    Mutex oAudioLock;
    Mutex oDecodeLock;
    MOVOggState* pOgg = nullptr;
    String sSourcePath;
    File oFile;
};
}
