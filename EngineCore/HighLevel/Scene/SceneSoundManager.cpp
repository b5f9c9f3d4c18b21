/*
 * Plays one music at a time for a scene, cross-fading on a change, and keeps the indexed list the
 * musics come from. SetCurrentMusic records the wanted music as the next one and starts it
 * silently if the device has a second music channel. Update then moves the volumes step by step
 * and, once the fade is over, makes the next music the current one. Equal current and next
 * pointers mean that no change is under way, and a channel of -1 means none. The list and the two
 * pointers hold separate references, so a music taken off the list can play on.
 */
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// Fade times and volume differences below this count as zero, which keeps the divisions by fade
// times away from zero.
constexpr float kEpsilon = 1e-6f;
constexpr float kDefaultFade = 0.5f;
// Channel progress means the file position only on these device types.
constexpr uint32 kProgressDeviceTypes[] = {1, 9, 10, 11, 12, 13};

SNDDevice* SoundDevice() { return Kernel::GetInstance()->GetSNDDevice(); }

// Accepts -1 and a missing device as nothing to do, so callers can pass a channel without testing
// it first.
void StopChannel(int32 channel)
{
    if (channel != -1)
        if (SNDDevice* device = SoundDevice())
            device->StopChannel(channel);
}

// Without a device this gives -1, the same value that marks an unused channel, so the result can
// be stored as it is.
int32 PlayMusic(SNDMusic* music, float volume, float initialProgress)
{
    SNDDevice* device = SoundDevice();
    return device ? device->PlayMusic(music, volume, true, 1.0f, initialProgress) : -1;
}
}

SNDMusic* SceneSoundManager::GetMusic(uint32 index) const
{
    SNDMusic* const* music = oMusics.Get(index);
    return music ? *music : nullptr;
}

// A new entry takes its reference only after the table has accepted it, so a failed Add leaves the
// count alone. Emptying a place drops the reference before the entry goes.
void SceneSoundManager::SetMusic(uint32 index, SNDMusic* music)
{
    uint32 at;
    if (oMusics.SearchIndex(index, at))
    {
        if (!music)
        {
            oMusics.GetAt(at)->Release();
            oMusics.RemoveAt(at);
        }
        else
            HoldReference(oMusics.GetAt(at), music);
    }
    else if (music && oMusics.Add(index, music))
        music->AddRef();
}

void SceneSoundManager::Play(uint32 index, float fadeTime, float initialProgress) { SetCurrentMusic(GetMusic(index), fadeTime, initialProgress); }

void SceneSoundManager::SetCurrentMusic(SNDMusic* music, float fadeTime, float initialProgress)
{
    if (music == pNextMusic)
        return;
    // The music fading out asked for again: its one stream cannot be played twice, so it keeps its
    // channel and the fade turns round, each channel going on from the volume it has now.
    if (music && music == pCurrentMusic && iCurrentChannel != -1)
    {
        // The volumes are complementary, so turning back means starting at the mirrored point of
        // the new fade. At 0.25 s of a 1 s fade the old music is at 0.75 of the volume; with a new
        // fade time of 2 s, elapsed becomes 0.75 * 2 = 1.5 s, and 1.5 / 2 gives it 0.75 again.
        const float ratio = std::fabs(fFadeDuration) < kEpsilon ? 0.0f : std::min(fFadeElapsed / fFadeDuration, 1.0f);
        std::swap(pCurrentMusic, pNextMusic);
        std::swap(iCurrentChannel, iNextChannel);
        fFadeDuration = fadeTime;
        fFadeElapsed = (1.0f - ratio) * fadeTime;
        return;
    }
    // A music still fading in is dropped for the newer request; the one fading out keeps its
    // channel.
    if (iNextChannel != -1 && iNextChannel != iCurrentChannel)
        StopChannel(iNextChannel);
    HoldReference(pNextMusic, static_cast<SNDMusic*>(nullptr));
    fFadeDuration = fadeTime;
    fFadeElapsed = 0.0f;
    iNextChannel = -1;
    if (!music)
        return;
    HoldReference(pNextMusic, music);
    const SNDDevice* device = SoundDevice();
    // With two music channels the new music fades in beside the old one.
    if (device && device->GetCapabilities().iMusicChannelCount >= 2)
        iNextChannel = PlayMusic(music, 0.0f, initialProgress);
}

void SceneSoundManager::Pause(bool pause)
{
    // During a cross-fade the incoming music's channel is the one addressed.
    const int32 channel = iNextChannel != -1 ? iNextChannel : iCurrentChannel;
    if (channel != -1)
        if (SNDDevice* device = SoundDevice())
            device->PauseChannel(channel, pause);
}

void SceneSoundManager::SetVolume(float volume, float fadeTime)
{
    fTargetVolume = volume;
    fVolumeFadeTime = fadeTime;
}

float SceneSoundManager::GetPlaybackProgress() const
{
    const SNDDevice* device = SoundDevice();
    if (!device)
        return 0.0f;
    // The result comes from the channel on the listed device types and from the music's stream
    // cursor on others. The next music serves for the latter because it equals the current one
    // once a fade has ended. A length of zero is never divided by and gives 0.
    float progress = 0.0f;
    bool byChannel = false;
    for (uint32 type : kProgressDeviceTypes)
        byChannel = byChannel || device->GetDeviceType() == type;
    if (byChannel)
    {
        const int32 channel = iNextChannel != -1 ? iNextChannel : iCurrentChannel;
        progress = channel != -1 ? device->GetChannelPlaybackProgress(channel) : 0.0f;
    }
    else if (pNextMusic && pNextMusic->GetLength() > 0.0f)
        progress = pNextMusic->GetStreamCursor() / pNextMusic->GetLength();
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}

bool SceneSoundManager::SetReverbPreset(uint32 preset)
{
    // Asking for the stored preset succeeds even without a device; the member changes only after
    // the device has accepted the new one.
    if (preset == iReverbPreset)
        return true;
    SNDDevice* device = SoundDevice();
    if (!device || !device->SetReverbPreset(preset))
        return false;
    iReverbPreset = preset;
    return true;
}

void SceneSoundManager::Update(float dt)
{
    SNDDevice* device = SoundDevice();
    if (device)
        device->SetReverbLevel(fReverbLevel);
    if (std::fabs(fVolume - fTargetVolume) >= kEpsilon)
    {
        if (fVolumeFadeTime > kEpsilon)
        {
            // Dividing by the time left, which shrinks each step, makes the fade linear. From 0 to
            // 1 in 0.5 s with steps of 0.1 s, the first adds 0.1 / 0.5 * 1 = 0.2 and the second
            // 0.1 / 0.4 * 0.8 = 0.2. A step longer than the time left would overshoot, hence the
            // clamp.
            fVolume += (dt / fVolumeFadeTime) * (fTargetVolume - fVolume);
            fVolume = fVolume < 0.0f ? 0.0f : fVolume > 1.0f ? 1.0f : fVolume;
            fVolumeFadeTime = fVolumeFadeTime - dt > 0.0f ? fVolumeFadeTime - dt : 0.0f;
        }
        else
            fVolume = fTargetVolume;
    }
    if (pNextMusic == pCurrentMusic)
    {
        if (iCurrentChannel != -1 && device)
            device->SetMusicChannelVolume(iCurrentChannel, fVolume);
        return;
    }
    // A fade time of zero ends here on the first step after the request.
    if (fFadeDuration <= fFadeElapsed)
    {
        // The old channel is stopped before the new music starts, as a device with a single music
        // channel needs it free.
        StopChannel(iCurrentChannel);
        // A device with one music channel starts the new music only now.
        if (pNextMusic && iNextChannel == -1)
            iNextChannel = PlayMusic(pNextMusic, fVolume, 0.0f);
        // Makes both pointers equal, which sends later steps through the steady branch above.
        HoldReference(pCurrentMusic, pNextMusic);
        iCurrentChannel = iNextChannel;
        iNextChannel = -1;
        fFadeDuration = 0.0f;
        fFadeElapsed = 0.0f;
    }
    else if (device)
    {
        const float ratio = std::fabs(fFadeDuration) < kEpsilon ? 0.0f : fFadeElapsed / fFadeDuration;
        if (iCurrentChannel != -1)
            device->SetMusicChannelVolume(iCurrentChannel, fVolume * (1.0f - ratio));
        if (iNextChannel != -1)
            device->SetMusicChannelVolume(iNextChannel, fVolume * ratio);
    }
    fFadeElapsed += dt;
}

void SceneSoundManager::ReleaseMusics()
{
    HoldReference(pCurrentMusic, static_cast<SNDMusic*>(nullptr));
    HoldReference(pNextMusic, static_cast<SNDMusic*>(nullptr));
}

void SceneSoundManager::StopMusic()
{
    // Channels stop while the references still hold their musics.
    StopChannel(iCurrentChannel);
    if (iNextChannel != iCurrentChannel)
        StopChannel(iNextChannel);
    ReleaseMusics();
    iCurrentChannel = iNextChannel = -1;
    fFadeDuration = kDefaultFade;
    fFadeElapsed = 0.0f;
    // Starting from 0 with a target of 1, the next music rises from silence over the default time.
    fVolume = 0.0f;
    fTargetVolume = 1.0f;
    fVolumeFadeTime = kDefaultFade;
}

void SceneSoundManager::RemoveAllMusics()
{
    ReleaseMusics();
    for (SNDMusic* music : oMusics.GetValues())
        music->Release();
    oMusics.RemoveAll(true);
}

void SceneSoundManager::Clear()
{
    StopMusic();
    RemoveAllMusics();
}

bool SceneSoundManager::Load(File& file, uint32 end)
{
    const auto remaining = [&] { return file.GetCursor() < end ? end - file.GetCursor() : 0; };
    if (!remaining())
        return true;
    uint8 format = 0;
    uint32 count = 0;
    if (remaining() >= sizeof format + sizeof count)
        file >> format >> count;
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    const String prefix(kernel->GetResourcePathPrefix());
    for (uint32 i = 0; i < count; ++i)
    {
        // Each name's length is held against the section before it is read.
        const uint8* at = file.GetData() + file.GetCursor();
        // Peeks at the little-endian length without moving the cursor, so that the read below
        // starts at the same bytes: 5, 1, 0, 0 give 5 + 256 = 261. The top byte is widened before
        // its shift to stay clear of the sign bit of an int.
        const uint64 length = remaining() >= 4 ? uint64(at[0] | at[1] << 8 | at[2] << 16) | uint64(at[3]) << 24 : ~uint64(0);
        if (length > uint64(remaining()) - 4 || remaining() < 4)
        {
            Log::WarningF(LogCategory::kLoadSave, "Scene sound section holds %u of its %u musics : the rest is cut off", i, count);
            return false;
        }
        String name;
        file >> name;
        // The place stays vacant and later musics keep their index.
        if (name.IsEmpty() || !factory)
            continue;
        String path(prefix);
        path += name;
        if (Resource* music = factory->GetResource(SNDMusic::kResourceType, path, String(), false))
        {
            SetMusic(i, static_cast<SNDMusic*>(music));
            // SetMusic took the list's own reference, so the one from the factory is given back.
            music->Release();
        }
    }
    return true;
}

// Places without a music are written as empty names, so that every music keeps its index.
bool SceneSoundManager::Save(File& file) const
{
    // Relies on the table keeping its keys in ascending order, so that the last is the highest.
    // Keys 0 and 3 give a count of 4, with places 1 and 2 written empty.
    const uint32 count = oMusics.GetCount() ? oMusics.GetKeyAt(oMusics.GetCount() - 1) + 1 : 0;
    file << kSectionFormat << count;
    for (uint32 i = 0; i < count; ++i)
    {
        const SNDMusic* music = GetMusic(i);
        file << (music ? music->GetName() : String());
    }
    return true;
}

bool SceneSoundManager::SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    bool added = false;
    if (kind != SNDMusic::kResourceType && kind != ResourceKind::kAny)
        return false;
    for (const SNDMusic* music : oMusics.GetValues())
    {
        if (onlyFlagged && !music->TestStateFlags(false))
            continue;
        const ResourceRef ref{uint8(SNDMusic::kResourceType), music->GetName()};
        // A music listed under two indices, or already in the caller's array, is not added again.
        if (refs.Find(ref) == kNotFound && refs.Add(ref) != kNotFound)
            added = true;
    }
    return added;
}
}
