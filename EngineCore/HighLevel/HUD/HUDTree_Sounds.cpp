/*
 * Keeps one slot per sound of the HUD's sound bank, at the same index as the sound, and drives its
 * device channel and volume fades. Play, pause, resume and stop calls change a channel at once or
 * only record a target volume, a fade speed and what to do when the fade ends. UpdateSounds then
 * moves the volume on every frame and carries out the pause or stop. A slot whose iChannel is
 * negative holds no channel. Fades therefore advance only while UpdateSounds is called and the
 * device is not suspended.
 */
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Fade times below this count as no fade. The test also guards the divisions by the fade time,
// which would otherwise divide by zero.
constexpr float kNoFade = 0.000001f;

SNDDevice* Device() { return Kernel::GetInstance()->GetSNDDevice(); }

// Pauses or stops the slot's channel; a confirmed stop frees the slot.
void StopChannel(HUDTree::SoundInfo& slot, SNDDevice& device)
{
    if (device.StopChannel(slot.iChannel))
        slot.iChannel = -1;
}

// Needs a fade of at least kNoFade, which the callers check. The speed is negative and in volume
// per second: from 0.5 with a fade of 2 seconds it is -0.25. fVolume is left alone, so ResumeSound
// still knows the level to return to.
void StartFadeOut(HUDTree::SoundInfo& slot, uint32 flag, float fade)
{
    slot.iFadeFlags = flag;
    slot.fTargetVolume = 0.0f;
    slot.fFadeSpeed = -slot.fCurrentVolume / fade;
}

// Fades from the current level (0 for a paused channel) up to `volume`, or sets it at once.
void FadeIn(HUDTree::SoundInfo& slot, SNDDevice& device, float volume, float fade)
{
    if (fade >= kNoFade)
    {
        if (device.IsChannelPaused(slot.iChannel))
        {
            slot.fCurrentVolume = 0.0f;
            device.SetSoundChannelVolume(slot.iChannel, 0.0f);
        }
        // The speed covers only what is left to go: a sound caught fading out at 0.25 and sent to
        // 0.75 in 2 seconds gets 0.25 per second. It is negative when the new volume lies below
        // the current one.
        slot.fTargetVolume = volume;
        slot.fFadeSpeed = (volume - slot.fCurrentVolume) / fade;
        return;
    }
    slot.fCurrentVolume = slot.fTargetVolume = volume;
    slot.fFadeSpeed = 0.0f;
    device.SetSoundChannelVolume(slot.iChannel, volume);
}
}

void HUDTree::SetSoundBank(SoundBank* bank)
{
    if (bank == pSoundBank)
        return;
    // Slots are found by the bank's sound indices, so those of the old bank mean nothing in the
    // new one. Setting the same bank again returns above and leaves its sounds playing.
    if (pSoundBank)
        StopAllSounds(0.0f);
    HoldReference(pSoundBank, bank);
}

// Grows the list up to the index on demand: index 3 on an empty list adds four slots. A slot is
// returned only when there is a device, which is why the callers use Device() without testing it
// again.
HUDTree::SoundInfo* HUDTree::GetSoundSlot(uint32 index)
{
    if (!pSoundBank || index >= pSoundBank->GetIndexLimit() || !Device())
        return nullptr;
    while (aSounds.GetCount() <= index)
        if (aSounds.AddEmpty() == kNotFound)
            return nullptr;
    return &aSounds[index];
}

// Never grows the list, unlike GetSoundSlot. It asks only whether the slot holds a channel, so a
// paused sound is found too, and one that has ended is found until UpdateSounds frees its slot.
const HUDTree::SoundInfo* HUDTree::FindPlayingSlot(uint32 index) const
{
    return pSoundBank && index < aSounds.GetCount() && aSounds[index].iChannel >= 0 && Device() ? &aSounds[index] : nullptr;
}

void HUDTree::PlaySound(uint32 index, float volume, bool loop, float fadeIn)
{
    SNDSound* sound = pSoundBank && index < pSoundBank->GetIndexLimit() ? pSoundBank->GetSound(index) : nullptr;
    SoundInfo* slot = sound ? GetSoundSlot(index) : nullptr;
    if (!slot)
        return;
    SNDDevice& device = *Device();
    if (slot->iChannel < 0)
    {
        // The slot may have been used before, so flags left by an earlier fade are cleared;
        // otherwise the end of the fade in would pause or stop the new sound.
        slot->iFadeFlags = 0;
        slot->fVolume = slot->fTargetVolume = volume;
        slot->fCurrentVolume = fadeIn >= kNoFade ? 0.0f : volume;
        slot->fFadeSpeed = fadeIn >= kNoFade ? volume / fadeIn : 0.0f;
        slot->iChannel = device.PlaySound(sound, {.fVolume = volume, .bLoop = loop, .fPriority = 0.5f, .fReferenceDistance = 0.0f});
        return;
    }
    // A sound that plays on is left as it is: no restart, no change of volume.
    if (!device.IsChannelPaused(slot->iChannel) && !slot->iFadeFlags)
        return;
    slot->iFadeFlags = 0;
    slot->fVolume = volume;
    // The volume is set before the channel is released from its pause, so that nothing is heard at
    // the old level.
    FadeIn(*slot, device, volume, fadeIn);
    device.PauseChannel(slot->iChannel, false);
    device.SetChannelLooping(slot->iChannel, loop);
}

void HUDTree::PauseSound(uint32 index, float fadeOut)
{
    SoundInfo* slot = GetSoundSlot(index);
    if (!slot || slot->iChannel < 0)
        return;
    SNDDevice& device = *Device();
    // A fade out already under way, to a pause or to a stop, is left to finish.
    if (!device.IsChannelPlaying(slot->iChannel) || device.IsChannelPaused(slot->iChannel) || slot->iFadeFlags)
        return;
    slot->iFadeFlags = 0;
    if (fadeOut >= kNoFade)
        StartFadeOut(*slot, kFadeToPause, fadeOut);
    else
        device.PauseChannel(slot->iChannel, true);
}

void HUDTree::ResumeSound(uint32 index, float fadeIn)
{
    SoundInfo* slot = GetSoundSlot(index);
    if (!slot || slot->iChannel < 0)
        return;
    SNDDevice& device = *Device();
    if (!device.IsChannelPaused(slot->iChannel) && !slot->iFadeFlags)
        return;
    slot->iFadeFlags = 0;
    FadeIn(*slot, device, slot->fVolume, fadeIn);
    device.PauseChannel(slot->iChannel, false);
}

void HUDTree::StopSound(uint32 index, float fadeOut)
{
    SoundInfo* slot = GetSoundSlot(index);
    if (!slot || slot->iChannel < 0)
        return;
    SNDDevice& device = *Device();
    // Only a fade to a stop is left to run on; a fade to a pause is replaced by the stop.
    if (!device.IsChannelPlaying(slot->iChannel) || (slot->iFadeFlags & kFadeToStop))
        return;
    slot->iFadeFlags = 0;
    if (fadeOut >= kNoFade)
        StartFadeOut(*slot, kFadeToStop, fadeOut);
    else
        StopChannel(*slot, device);
}

void HUDTree::SetSoundVolume(uint32 index, float volume)
{
    SoundInfo* slot = GetSoundSlot(index);
    if (!slot || slot->iChannel < 0)
        return;
    // fVolume is the level that ResumeSound goes back to, so it changes along with the current
    // one.
    slot->fVolume = slot->fCurrentVolume = volume;
    Device()->SetSoundChannelVolume(slot->iChannel, volume);
}

void HUDTree::StopAllSounds(float fadeOut)
{
    SNDDevice* device = Device();
    if (!device || device->IsSuspended() || !aSounds.GetCount())
        return;
    const bool atOnce = fadeOut < kNoFade;
    for (SoundInfo& slot : aSounds)
    {
        // At once stops the slots fading to a stop too: the list is emptied after, and a channel left
        // playing would have no slot to stop it.
        if (slot.iChannel < 0 || !device->IsChannelPlaying(slot.iChannel) || (!atOnce && (slot.iFadeFlags & kFadeToStop)))
            continue;
        slot.iFadeFlags = 0;
        if (atOnce)
            StopChannel(slot, *device);
        else
            StartFadeOut(slot, kFadeToStop, fadeOut);
    }
    // Fading slots stay until their stop.
    if (atOnce)
        aSounds.RemoveAll();
}

float HUDTree::GetSoundPlaybackProgress(uint32 index) const
{
    const SoundInfo* slot = FindPlayingSlot(index);
    return slot ? Device()->GetChannelPlaybackProgress(slot->iChannel) : 0.0f;
}

bool HUDTree::IsSoundPlaying(uint32 index) const { return FindPlayingSlot(index) != nullptr; }

bool HUDTree::IsSoundPaused(uint32 index) const
{
    const SoundInfo* slot = FindPlayingSlot(index);
    return slot && Device()->IsChannelPaused(slot->iChannel);
}

void HUDTree::UpdateSounds(float frameTime)
{
    SNDDevice* device = Device();
    if (!pSoundBank || !aSounds.GetCount() || !device || device->IsSuspended())
        return;
    for (SoundInfo& slot : aSounds)
    {
        // The sound has ended by itself. Freeing the slot makes the next PlaySound start a new
        // channel.
        if (slot.iChannel >= 0 && !device->IsChannelPlaying(slot.iChannel))
        {
            slot.iChannel = -1;
            continue;
        }
        if (std::fabs(slot.fFadeSpeed) <= 0.0f)
            continue;
        const float step = slot.fFadeSpeed * frameTime;
        // A step that would reach or pass the target lands on it instead. At -0.25 per second and
        // frames of 0.5 seconds, 0.5 goes to 0.375, 0.25 and 0.125; the next step equals the rest,
        // so the volume becomes 0 and the fade ends.
        if (std::fabs(step) < std::fabs(slot.fTargetVolume - slot.fCurrentVolume))
        {
            slot.fCurrentVolume += step;
            device->SetSoundChannelVolume(slot.iChannel, slot.fCurrentVolume);
            continue;
        }
        slot.fCurrentVolume = slot.fTargetVolume;
        slot.fFadeSpeed = 0.0f;
        device->SetSoundChannelVolume(slot.iChannel, slot.fCurrentVolume);
        // A pause keeps the channel so that ResumeSound can go on with it; a stop gives it up. A
        // fade in has no flag and just ends here.
        if (slot.iFadeFlags & kFadeToPause)
            device->PauseChannel(slot.iChannel, true);
        else if (slot.iFadeFlags & kFadeToStop)
        {
            device->StopChannel(slot.iChannel);
            slot.iChannel = -1;
        }
        slot.iFadeFlags = 0;
    }
}
}
