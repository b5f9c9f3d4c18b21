#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class File;
class SoundBank;
class Transform;

// One object's sounds: a sound bank and, per bank index, that sound's channel and settings on the
// object. Sounds may follow the object in 3D and carry a Doppler velocity from its movement. A
// deactivated object remembers where its sounds were and starts them again when it comes back.
// All it needs of its owner is where the owner stands: its transform.
class SoundController
{
public:
    static constexpr uint32 kFlagSpatialization = 0x2;
    static constexpr uint32 kFlagDopplerEffect = 0x4;
    // Records from this version on carry the flags and the distances.
    static constexpr uint32 kVersionSettings = 42;

    struct SoundInfo
    {
        int32 iChannel = -1;
        float fVolume = 1.0f;
        float fPitch = 1.0f;
        float fPriority = 1.0f;
        float fProgress = 0.0f;
        bool bLoop = false;
        bool bPaused = false;
        // Stopped by a deactivation: restarts on activation.
        bool bPending = false;
    };

    explicit SoundController(const Transform* owner) : pOwner(owner) {}
    ~SoundController();
    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    // Playing channels are not touched.
    void SetSoundBank(SoundBank* bank);
    // The bank, the flags and the distances of another object's controller; no sound is copied.
    void CopySettings(const SoundController& other);
    [[nodiscard]] SoundBank* GetSoundBank() const { return pBank; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] float GetReferenceDistance() const { return fReferenceDistance; }
    [[nodiscard]] float GetRolloffFactor() const { return fRolloffFactor; }
    [[nodiscard]] const Vector3& GetVelocity() const { return oVelocity; }

    // A playing sound is not restarted; a paused one resumes with the new volume and loop.
    void Play(uint32 index, float volume, bool loop, float priority);
    void Pause(uint32 index) { SetPaused(index, true); }
    void Resume(uint32 index) { SetPaused(index, false); }
    // On a pending sound, cancels its restart.
    void Stop(uint32 index);
    void SetVolume(uint32 index, float volume);
    void SetPitch(uint32 index, float pitch);
    void SetPlaybackProgress(uint32 index, float progress);
    // True for a pending sound, which has no channel.
    [[nodiscard]] bool IsPlaying(uint32 index) const;
    [[nodiscard]] bool IsPaused(uint32 index) const;
    [[nodiscard]] float GetPlaybackProgress(uint32 index) const;

    void EnableSpatialization(bool enable);
    void EnableDopplerEffect(bool enable);
    // At least 1e-6.
    void SetSpatializationReferenceDistance(float distance);
    void SetSpatializationRolloffFactor(float factor);

    // Each frame of an active owner: channels that ended are forgotten and the Doppler velocity
    // follows the owner's movement.
    void Update(float dt);
    // After the owner's transform changed.
    void UpdateChannelPositions();
    // The owner changes scene: every sound stops and returns to its defaults.
    bool StopAllSounds();
    void Activate() { SuspendSounds(false); }
    void Deactivate() { SuspendSounds(true); }

    // The controller's section of an object record.
    bool Load(File& file, uint32 version);
    bool Save(File& file) const;
    // The bank, then its sounds, as `Resource::CollectReferencedResources`.
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool onlyFlagged) const;

private:
    // The entry of an index inside the bank, made on demand; null outside it.
    SoundInfo* Grow(uint32 index);
    [[nodiscard]] const SoundInfo* Find(uint32 index) const;
    void SetPaused(uint32 index, bool pause);
    [[nodiscard]] Vector3 GetOwnerPosition() const;
    void SuspendSounds(bool suspend);
    template <typename F>
    void ForEachPlayingChannel(F&& f) const;

    const Transform* pOwner;
    SoundBank* pBank = nullptr;
    uint32 iFlags = 0;
    Array<SoundInfo, kMemoryTagNone> aSounds;
    float fReferenceDistance = 1.0f;
    float fRolloffFactor = 1.0f;
    Vector3 oLastPosition{0.0f, 0.0f, 0.0f};
    Vector3 oVelocity{0.0f, 0.0f, 0.0f};
};
}
