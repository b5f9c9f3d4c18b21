/*
 * Lets scripts give a user a sound bank and then play, pause, resume, stop and query its sounds by
 * index. The calls convert script units on the way in, 0 to 255 for volume and milliseconds for
 * fades, and hand the result to the user, which keeps the bank and the playback state. An index
 * means a place in the bank currently set.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Quorin::EngineCore::HUDPackage
{
// 0..255 to the engine's 0..1, and milliseconds to seconds (none given: at once).
static float Volume(float volume)
{
    // 127.5 gives 0.5, 510 gives 2 and is cut to 1, and -10 ends at 0. A NaN fails both
    // comparisons and so ends at 0 too.
    const float fraction = volume * AIScriptAPIConventions::kColorUnit;
    return fraction > 1.0f ? 1.0f : (fraction >= 0.0f ? fraction : 0.0f);
}
// 250 becomes 0.25.
static float Seconds(const ScriptOptional<float>& milliseconds) { return milliseconds.bPresent ? milliseconds.oValue * 0.001f : 0.0f; }

bool SetSoundBank(AnyUser user, ScriptText name)
{
    if (!name.iLength)
    {
        user->SetSoundBank(nullptr);
        return true;
    }
    // The bank changes inside the lambda, so a name that finds none leaves the current bank in
    // place.
    return AIScriptAPIConventions::UseResource(SoundBank::kResourceType, name, [&](Resource* bank) {
        user->SetSoundBank(static_cast<SoundBank*>(bank));
        return true;
    });
}

String GetSoundBankName(AnyUser user) { return user->GetSoundBank() ? user->GetSoundBank()->GetName() : String(); }

void PlaySound(StrictUser user, uint32 index, float volume, bool loop, ScriptOptional<float> fadeTime)
{
    user->PlaySound(index, Volume(volume), loop, Seconds(fadeTime));
}

void PauseSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime) { user->PauseSound(index, Seconds(fadeTime)); }

void ResumeSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime) { user->ResumeSound(index, Seconds(fadeTime)); }

void StopSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime) { user->StopSound(index, Seconds(fadeTime)); }

void StopAllSounds(StrictUser user, ScriptOptional<float> fadeTime) { user->StopAllSounds(Seconds(fadeTime)); }

// The fade time is read like the others', but a new volume applies at once.
void SetSoundVolume(StrictUser user, uint32 index, float volume, ScriptOptional<float>) { user->SetSoundVolume(index, Volume(volume)); }

// Back to the script's scale, the reverse of Volume: halfway through gives 127.5.
float GetSoundPlaybackProgress(StrictUser user, uint32 index) { return user->GetSoundPlaybackProgress(index) * 255.0f; }

bool IsSoundPlaying(StrictUser user, uint32 index) { return user->IsSoundPlaying(index); }

bool IsSoundPaused(StrictUser user, uint32 index) { return user->IsSoundPaused(index); }

String GetSoundName(StrictUser user, uint32 index)
{
    // With no bank set, or no sound at this index, the name is empty.
    const SNDSound* sound = user->GetSoundBank() ? user->GetSoundBank()->GetSound(index) : nullptr;
    return sound ? sound->GetName() : String();
}
}
