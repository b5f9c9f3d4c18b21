/*
 * Plays one owner's sounds by bank index and keeps them in step with its movement. `Play` takes
 * the sound from the bank, starts it on the device and notes the channel in `aSounds`; later calls
 * find that entry and pass their change to the channel. An entry is idle (channel -1), on a
 * channel, or pending, when it has no channel but waits to be restarted. `SuspendSounds` moves
 * entries between the last two states, and `Update` returns ended ones to idle so that `Play` can
 * start them anew. `Update` also derives the Doppler velocity that new and playing channels
 * receive.
 */
#include "EngineCore/HighLevel/Sound/SoundController.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Serves as the tolerance below which a setting counts as unchanged, as the lowest reference
// distance and rolloff, and as the bound on the squared movement in `Update`.
constexpr float kEpsilon = 1e-6f;
// Played by an object: the device carries it to the back end, which does not use it.
constexpr uint32 kObjectSoundFlags = 1;

SNDDevice* Device() { return Kernel::GetInstance()->GetSNDDevice(); }

bool IsDeviceSuspended()
{
    // A missing device counts as suspended, so one test covers both cases for the callers.
    const SNDDevice* device = Device();
    return !device || device->IsSuspended();
}
}

SoundController::~SoundController() { SetSoundBank(nullptr); }

void SoundController::SetSoundBank(SoundBank* bank) { HoldReference(pBank, bank); }

void SoundController::CopySettings(const SoundController& other)
{
    SetSoundBank(other.pBank);
    // Assigned directly, not through the setters: channels already playing here are not told and
    // keep the distances they were started with.
    iFlags = other.iFlags;
    fReferenceDistance = other.fReferenceDistance;
    fRolloffFactor = other.fRolloffFactor;
}

Vector3 SoundController::GetOwnerPosition() const { return pOwner ? pOwner->GetGlobalTranslation() : Vector3(); }

SoundController::SoundInfo* SoundController::Grow(uint32 index)
{
    if (!pBank || index >= pBank->GetIndexLimit())
        return nullptr;
    // Fills the gap up to `index` with default, idle entries: with 2 entries, index 5 adds 6 - 2 =
    // 4. When the array cannot grow, the caller gets null and does nothing.
    if (index >= aSounds.GetCount() && aSounds.AddEmpty(index + 1 - aSounds.GetCount()) == kNotFound)
        return nullptr;
    return &aSounds[index];
}

const SoundController::SoundInfo* SoundController::Find(uint32 index) const
{
    // Unlike `Grow`, this adds no entry: an index that was not used yet gives null, which the
    // queries answer with false or 0.
    return pBank && index < aSounds.GetCount() ? &aSounds[index] : nullptr;
}

template <typename F>
void SoundController::ForEachPlayingChannel(F&& f) const
{
    // The device is used without a test, so callers first check `IsDeviceSuspended`, which also
    // turns away a missing one. Channels that ended since the last `Update` are still noted in
    // their entries and are skipped here.
    SNDDevice* device = Device();
    for (const SoundInfo& info : aSounds)
        if (info.iChannel != -1 && device->IsChannelPlaying(info.iChannel))
            f(*device, info.iChannel);
}

void SoundController::Play(uint32 index, float volume, bool loop, float priority)
{
    // An index outside the bank or without a sound ends the call before `Grow`, so no entry is
    // made for it. A pending sound is left as it is too, keeping its remembered settings until
    // activation restarts it.
    SNDSound* sound = pBank && index < pBank->GetIndexLimit() ? pBank->GetSound(index) : nullptr;
    SNDDevice* device = Device();
    SoundInfo* info = sound && device ? Grow(index) : nullptr;
    if (!info || info->bPending)
        return;
    const bool spatial = (iFlags & kFlagSpatialization) != 0;
    if (info->iChannel == -1)
    {
        // A named local because the device is given its address, which has to stay valid through
        // the call. Without spatialization the device gets neither position nor velocity, with a
        // rolloff of 0 and a reference distance of 1.
        const Vector3 position = GetOwnerPosition();
        info->iChannel = device->PlaySound(sound, {.fVolume = volume,
                                                   .bLoop = loop,
                                                   .fPriority = priority,
                                                   .iFlags = kObjectSoundFlags,
                                                   .pPosition = spatial ? &position : nullptr,
                                                   .pVelocity = spatial ? &oVelocity : nullptr,
                                                   .fRolloff = spatial ? fRolloffFactor : 0.0f,
                                                   .fReferenceDistance = spatial ? fReferenceDistance : 1.0f});
    }
    else
    {
        // A playing sound is left alone.
        if (!device->IsChannelPaused(info->iChannel))
            return;
        device->PauseChannel(info->iChannel, false);
        device->SetSoundChannelVolume(info->iChannel, volume);
        device->SetChannelLooping(info->iChannel, loop);
        if (spatial)
            device->SetChannelPosition(info->iChannel, GetOwnerPosition());
        info->bPaused = false;
    }
    // Kept only when there is a channel. `SuspendSounds` hands these values back to `PlaySound`
    // after a deactivation; for a sound that was merely resumed, the new priority reaches the
    // device only then.
    if (info->iChannel != -1)
    {
        info->fVolume = volume;
        info->fPriority = priority;
        info->bLoop = loop;
    }
}

void SoundController::SetPaused(uint32 index, bool pause)
{
    SoundInfo* info = Grow(index);
    if (!info)
        return;
    // A pending sound only remembers it.
    if (info->bPending)
        info->bPaused = pause;
    else if (info->iChannel != -1 && info->bPaused != pause)
    {
        Device()->PauseChannel(info->iChannel, pause);
        info->bPaused = pause;
    }
}

void SoundController::Stop(uint32 index)
{
    SoundInfo* info = Grow(index);
    if (!info)
        return;
    // A pending sound has no channel to stop; clearing the mark is enough to keep activation from
    // restarting it.
    if (info->bPending)
        info->bPending = false;
    else if (info->iChannel != -1)
    {
        Device()->StopChannel(info->iChannel);
        info->iChannel = -1;
    }
}

void SoundController::SetVolume(uint32 index, float volume)
{
    SoundInfo* info = Grow(index);
    // An idle sound ignores the call: a volume set before `Play` is not remembered, and `Play`
    // brings its own. For a pending sound the value is stored and used at the restart.
    if (!info || (!info->bPending && info->iChannel == -1))
        return;
    info->fVolume = volume;
    if (!info->bPending)
        Device()->SetSoundChannelVolume(info->iChannel, volume);
}

void SoundController::SetPitch(uint32 index, float pitch)
{
    SoundInfo* info = Grow(index);
    if (!info || (!info->bPending && info->iChannel == -1))
        return;
    info->fPitch = pitch;
    if (!info->bPending)
        Device()->SetChannelPitch(info->iChannel, pitch);
}

void SoundController::SetPlaybackProgress(uint32 index, float progress)
{
    SoundInfo* info = Grow(index);
    if (!info)
        return;
    // For a pending sound this replaces the place noted at deactivation, and the restart begins
    // from it.
    if (info->bPending)
        info->fProgress = progress;
    else if (info->iChannel != -1)
        Device()->SetChannelPlaybackProgress(info->iChannel, progress);
}

bool SoundController::IsPlaying(uint32 index) const
{
    const SoundInfo* info = Find(index);
    if (!info)
        return false;
    return info->bPending || (info->iChannel >= 0 && Device()->IsChannelPlaying(info->iChannel));
}

bool SoundController::IsPaused(uint32 index) const
{
    const SoundInfo* info = Find(index);
    return info && info->iChannel >= 0 && Device()->IsChannelPaused(info->iChannel);
}

float SoundController::GetPlaybackProgress(uint32 index) const
{
    const SoundInfo* info = Find(index);
    if (!info)
        return 0.0f;
    // The place noted at deactivation, or the one set since, as there is no channel to ask.
    if (info->bPending)
        return info->fProgress;
    return info->iChannel >= 0 ? Device()->GetChannelPlaybackProgress(info->iChannel) : 0.0f;
}

void SoundController::EnableSpatialization(bool enable)
{
    // Nothing is sent to the device here. `UpdateChannelPositions` heeds the flag at its next
    // call, while rolloff and reference distance are chosen when `Play` starts a sound.
    iFlags = enable ? iFlags | kFlagSpatialization : iFlags & ~kFlagSpatialization;
}

void SoundController::EnableDopplerEffect(bool enable)
{
    // Enabling it again while it is on must not wipe the velocity and last position that `Update`
    // is working with.
    if (enable == ((iFlags & kFlagDopplerEffect) != 0))
        return;
    iFlags = enable ? iFlags | kFlagDopplerEffect : iFlags & ~kFlagDopplerEffect;
    oLastPosition = Vector3();
    oVelocity = Vector3();
    // With the flag off `Update` no longer sends velocities, so the zero has to go out now, or
    // playing channels would keep their last pitch shift.
    if (!enable && !IsDeviceSuspended())
        ForEachPlayingChannel([&](SNDDevice& device, int32 channel) { device.SetChannelVelocity(channel, oVelocity); });
}

void SoundController::SetSpatializationReferenceDistance(float distance)
{
    if (std::fabs(distance - fReferenceDistance) < kEpsilon)
        return;
    // Zero, a negative distance and NaN all fail the comparison and become 1e-6.
    fReferenceDistance = distance > kEpsilon ? distance : kEpsilon;
    // Without spatialization, or while the device is suspended, the value is only stored, and
    // later starts pick it up.
    if ((iFlags & kFlagSpatialization) && !IsDeviceSuspended())
        ForEachPlayingChannel([&](SNDDevice& device, int32 channel) { device.SetChannelReferenceDistance(channel, fReferenceDistance); });
}

void SoundController::SetSpatializationRolloffFactor(float factor)
{
    if (std::fabs(factor - fRolloffFactor) < kEpsilon)
        return;
    // Same lower bound as the reference distance: a factor of 0 is stored as 1e-6.
    fRolloffFactor = factor > kEpsilon ? factor : kEpsilon;
    if ((iFlags & kFlagSpatialization) && !IsDeviceSuspended())
        ForEachPlayingChannel([&](SNDDevice& device, int32 channel) { device.SetChannelRolloffFactor(channel, fRolloffFactor); });
}

void SoundController::Update(float dt)
{
    if (!pBank || !pOwner || IsDeviceSuspended())
        return;
    SNDDevice* device = Device();
    // Stands before the Doppler test because ended channels have to be dropped whatever the flags
    // are; otherwise `Play` would go on treating the old channel number as a live sound.
    for (SoundInfo& info : aSounds)
        if (info.iChannel != -1 && !device->IsChannelPlaying(info.iChannel))
            info.iChannel = -1;
    // Both bits are required: 0x2 | 0x4 is 0x6, so spatialization alone leaves 0x2 and ends the
    // update here.
    if ((iFlags & (kFlagSpatialization | kFlagDopplerEffect)) != (kFlagSpatialization | kFlagDopplerEffect))
        return;
    const Vector3 position = GetOwnerPosition();
    const Vector3 moved = position - oLastPosition;
    // The length is squared, so 1e-6 corresponds to a movement of 0.001 units between the two
    // positions.
    if (moved.GetSquaredLength() <= kEpsilon)
        return;
    // The displacement over the frame time: twice the distance a frame is twice the speed.
    const Vector3 velocity = std::fabs(dt) < kEpsilon ? Vector3() : moved * (1.0f / dt);
    if (std::fabs(velocity.x - oVelocity.x) < kEpsilon && std::fabs(velocity.y - oVelocity.y) < kEpsilon &&
        std::fabs(velocity.z - oVelocity.z) < kEpsilon)
        return;
    oLastPosition = position;
    oVelocity = velocity;
    ForEachPlayingChannel([&](SNDDevice& sound, int32 channel) { sound.SetChannelVelocity(channel, oVelocity); });
}

void SoundController::UpdateChannelPositions()
{
    if (!(iFlags & kFlagSpatialization) || IsDeviceSuspended())
        return;
    const Vector3 position = GetOwnerPosition();
    ForEachPlayingChannel([&](SNDDevice& device, int32 channel) { device.SetChannelPosition(channel, position); });
}

bool SoundController::StopAllSounds()
{
    SNDDevice* device = Device();
    for (SoundInfo& info : aSounds)
        if (info.iChannel != -1)
        {
            if (device)
                device->StopChannel(info.iChannel);
            // Done even without a device, so that no entry keeps the number of a channel from
            // before the scene change.
            info = SoundInfo();
        }
    oLastPosition = Vector3();
    oVelocity = Vector3();
    return true;
}

void SoundController::SuspendSounds(bool suspend)
{
    SNDDevice* device = Device();
    if (!device)
        return;
    // Runs by index because a restart has to look the sound up in the bank again.
    for (uint32 index = 0; index < aSounds.GetCount(); ++index)
    {
        SoundInfo& info = aSounds[index];
        if (suspend && info.iChannel != -1)
        {
            // The progress has to be read before the channel is stopped, as the restart begins
            // from it.
            info.fProgress = device->GetChannelPlaybackProgress(info.iChannel);
            device->StopChannel(info.iChannel);
            info.iChannel = -1;
            info.bPending = true;
        }
        else if (!suspend && info.bPending)
        {
            const Vector3 position = GetOwnerPosition();
            // The bank may have been replaced or may have lost this sound while the owner was
            // inactive; the entry then gets channel -1.
            SNDSound* sound = pBank ? pBank->GetSound(index) : nullptr;
            info.iChannel = sound ? device->PlaySound(sound, {.fVolume = info.fVolume,
                                                              .bLoop = info.bLoop,
                                                              .fPriority = info.fPriority,
                                                              .fStartProgress = info.fProgress,
                                                              .iFlags = kObjectSoundFlags,
                                                              .pPosition = &position,
                                                              .pVelocity = &oVelocity,
                                                              .fRolloff = fRolloffFactor,
                                                              .fReferenceDistance = fReferenceDistance})
                                  : -1;
            // Cleared whether or not a channel was obtained: a sound that cannot restart becomes
            // idle and is not tried again at the next activation.
            info.bPending = false;
        }
    }
}

bool SoundController::Load(File& file, uint32 version)
{
    // The old bank goes first, so a record that names no bank, or cannot be read, leaves the
    // controller without one.
    SetSoundBank(nullptr);
    if (!file.BeginReadSection())
        return false;
    String name;
    file >> name;
    // `Save` writes an empty name when there is no bank. A bank that cannot be found is no failure
    // either: the result depends only on reading the record.
    if (!name.IsEmpty())
    {
        Kernel* kernel = Kernel::GetInstance();
        String path(kernel->GetResourcePathPrefix());
        path += name;
        if (ResourceFactory* factory = kernel->GetResourceFactory())
            if (Resource* bank = factory->GetResource(SoundBank::kResourceType, path, String(), false))
            {
                SetSoundBank(static_cast<SoundBank*>(bank));
                // `SetSoundBank` holds a reference of its own, so the one that came from the
                // factory is dropped, and only after that call, so the bank stays alive in
                // between.
                bank->Release();
            }
    }
    // A version 41 record ends with the name, and the controller keeps the settings it has;
    // version 42 goes on to read all three.
    if (version >= kVersionSettings)
        file >> iFlags >> fReferenceDistance >> fRolloffFactor;
    file.EndReadSection();
    return !file.HasReadPastEnd();
}

bool SoundController::Save(File& file) const
{
    file.BeginWriteSection();
    // The order has to match the reads in `Load`: name, flags, reference distance, rolloff. The
    // settings are written unconditionally, so the record must be stored under a version of at
    // least `kVersionSettings`.
    file << (pBank ? pBank->GetName() : String()) << iFlags << fReferenceDistance << fRolloffFactor;
    file.EndWriteSection();
    return true;
}

bool SoundController::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pBank && ResourceSupport::SearchResource(*pBank, SoundBank::kResourceType, type, refs, onlyFlagged);
}
}
