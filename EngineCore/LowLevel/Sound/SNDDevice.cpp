/*
 * Stands between callers and the audio back end. Calls ask Settle or IsReady whether the device is
 * usable and turn into a no-op or a neutral value when it is not; while an opening is claimed,
 * volumes and the listener are stored in oDeferred instead, and ApplyDeferred replays them.
 * Playing returns a handle made of a channel index and a serial number, and the channel methods
 * map it back through GetChannelIndex, so an outdated handle does nothing. oMutex keeps listener
 * updates, movie streams and the back end's shutdown apart.
 */
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kDecodePollMicroseconds = 1000;
// Twenty serial bits sit above the 8-bit index and the top four bits stay clear, so a handle is
// never negative and -1 is free to mean none.
constexpr uint32 kSerialMask = 0x0FFFFF00;

float Clamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }
}

SNDDevice* SNDDevice::pInstance = nullptr;

template <typename F>
bool SNDDevice::DeferWhileOpening(F&& keep)
{
    // Looks first without the lock, so that calls outside an opening do not pay for it.
    if (eOpening.load(std::memory_order_acquire) != kOpeningClaimed)
        return false;
    MutexLock lock(oOpeningMutex);
    // The opening may have moved on while this thread waited for the lock, so the state is checked
    // again; false tells the caller to act directly.
    if (eOpening.load(std::memory_order_relaxed) != kOpeningClaimed)
        return false;
    keep(oDeferred);
    return true;
}

SNDDevice::SNDDevice()
{
    // The first device becomes the shared instance; further ones leave it alone, and the
    // destructor clears it only for its owner.
    if (!pInstance)
        pInstance = this;
    for (int32& channel : aChannels)
        channel = -1;
    pOpenALBackend = new (QUORIN_HERE) AudioBackend_OpenAL(*this);
    pActiveBackend = pOpenALBackend;
    pConverter = new (QUORIN_HERE) SNDConverterThread(*this);
}

SNDDevice::~SNDDevice()
{
    // An open still under way ends before what it opened goes.
    ClaimStartedOpening();
    Settle();
    DestroyDiffusion();
    // Its loop closes the mix's stream on the way out, through the back end.
    delete pConverter;
    if (bInitialized)
        Shutdown();
    DestroySpectrumAnalyzer();
    delete pOpenALBackend;
    if (pInstance == this)
        pInstance = nullptr;
}

bool SNDDevice::Init()
{
    // A device that is already open, or whose started opening is claimed here, is not opened
    // again.
    if (ClaimStartedOpening() || Settle())
        return true;
    if (pActiveBackend)
        bInitialized = pActiveBackend->Init(oCapabilities);
    return bInitialized;
}

bool SNDDevice::Shutdown()
{
    // An open started and never claimed is taken as `Init` takes it, and closed with the rest.
    ClaimStartedOpening();
    if (!Settle())
        return true;
    DestroySpectrumAnalyzer();
    EnableMicrophone(false);
    DestroyDiffusion();
    // The converter thread may be closing its stream on its way out.
    MutexLock lock(oMutex);
    if (pActiveBackend)
        pActiveBackend->Shutdown();
    bRecording = false;
    bInitialized = false;
    bSuspended = false;
    return true;
}

void SNDDevice::Reset()
{
    // Nothing can play before a claimed open is settled: there is nothing to stop yet.
    if (DeferWhileOpening([](Deferred&) {}))
        return;
    StopRecording();
    StopAllChannels();
    EnableMicrophone(false);
    SetReverbPreset(0);
    SetReverbLevel(0.0f);
}

void SNDDevice::Suspend(bool suspend)
{
    if (!Settle() || !oCapabilities.bSuspendSupported || suspend == bSuspended)
        return;
    // The flag goes up before the back end pauses and comes down after it resumes, so calls that
    // check bSuspended are turned away during the whole change.
    if (suspend)
    {
        bSuspended = true;
        if (pActiveBackend)
            pActiveBackend->Suspend(true);
    }
    else
    {
        if (pActiveBackend)
            pActiveBackend->Suspend(false);
        bSuspended = false;
    }
    Log::Message(LogCategory::kSound, suspend ? "Audio device suspended" : "Audio device resumed");
}

void SNDDevice::Update(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    const auto keep = [&](Deferred& deferred)
    {
        deferred.bListener = true;
        const Vector3* vectors[3] = {&position, &forward, &up};
        // Copied by value because the references need not outlive this call. Position goes to 0 to
        // 2, forward to 3 to 5 and up to 6 to 8, as ApplyDeferred reads them. A later update
        // overwrites an earlier one.
        for (uint32 i = 0; i < 3; ++i)
        {
            deferred.aListener[i * 3] = vectors[i]->x;
            deferred.aListener[i * 3 + 1] = vectors[i]->y;
            deferred.aListener[i * 3 + 2] = vectors[i]->z;
        }
    };
    if (DeferWhileOpening(keep) || !Settle() || bSuspended)
        return;
    ApplyListener(position, forward, up);
    StopFullRecording();
}

void SNDDevice::ApplyListener(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    MutexLock lock(oMutex);
    if (!pActiveBackend)
        return;
    pActiveBackend->Update(position, forward, up);
    TakeCapturedSamples();
}

// Channels -------------------------------------------------------------------------------------------

int32 SNDDevice::GetChannelIndex(int32 handle) const
{
    // The low byte picks the channel, and the whole handle must match what that channel holds now:
    // once channel 5 passes from 0x305 to 0x905, the old handle gives -1.
    if (!IsReady() || handle < 0 || aChannels[handle & 0xFF] != handle)
        return -1;
    return handle & 0xFF;
}

// Runs f only for a current handle, so the setters below need no check of their own and silently
// ignore others.
template <typename F>
void SNDDevice::WithChannel(int32 handle, F&& f)
{
    const int32 index = GetChannelIndex(handle);
    if (index >= 0)
        f(uint32(index));
}

template <typename F>
void SNDDevice::WithSpatialChannel(int32 handle, F&& f)
{
    if (bSpatialization)
        WithChannel(handle, f);
}

int32 SNDDevice::MakeHandle(int32 index)
{
    // An index outside the channels, such as a failed play, comes back as -1 without using up a
    // serial.
    if (index < 0 || index >= int32(kChannelCount))
        return -1;
    // Index 5 with serial 3 gives 0x300 | 5 = 0x305. Storing it also ends the validity of the
    // channel's previous handle.
    const int32 handle = index | int32((iNextSerial << 8) & kSerialMask);
    ++iNextSerial;
    aChannels[index] = handle;
    return handle;
}

int32 SNDDevice::PlaySound(SNDSound* sound, const SNDPlaySettings& settings)
{
    if (!Settle() || bSuspended || !sound)
        return -1;
    // Blocks the caller, polling every millisecond, until background work ends: the sample test
    // below needs its result.
    if (sound->HasBackgroundWork())
        while (!sound->IsBackgroundWorkDone())
            usleep(kDecodePollMicroseconds);
    // A sound whose file did not decode has no sample: it is never played.
    if (!pActiveBackend || !sound->GetSample())
        return -1;
    // A copy takes the changes, as the caller's settings are const. The global volume is
    // multiplied in at this moment, so a later SetSoundVolume alone does not reach a channel
    // already playing.
    SNDPlaySettings played = settings;
    played.fVolume *= fSoundVolume;
    // Without spatialization the back end gets neither position nor velocity.
    if (!bSpatialization)
        played.pPosition = played.pVelocity = nullptr;
    return MakeHandle(pActiveBackend->PlaySound(sound, played));
}

int32 SNDDevice::PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress)
{
    if (!IsReady() || !music)
        return -1;
    return MakeHandle(pActiveBackend->PlayMusic(music, volume * fMusicVolume, loop, priority, startProgress));
}

bool SNDDevice::StopChannel(int32 handle)
{
    const int32 index = GetChannelIndex(handle);
    // When the back end does not stop the channel, its entry stays and the handle remains usable.
    if (index < 0 || !pActiveBackend->StopChannel(uint32(index)))
        return false;
    aChannels[index] = -1;
    return true;
}

bool SNDDevice::StopAllChannels()
{
    if (!IsReady() || !pActiveBackend->StopAllChannels())
        return false;
    for (int32& channel : aChannels)
        channel = -1;
    return true;
}

bool SNDDevice::PauseChannel(int32 handle, bool pause)
{
    const int32 index = GetChannelIndex(handle);
    return index >= 0 && pActiveBackend->PauseChannel(uint32(index), pause);
}

bool SNDDevice::IsChannelPlaying(int32 handle) const
{
    const int32 index = GetChannelIndex(handle);
    return index >= 0 && pActiveBackend->IsChannelPlaying(uint32(index));
}

bool SNDDevice::IsChannelPaused(int32 handle) const
{
    const int32 index = GetChannelIndex(handle);
    return index >= 0 && pActiveBackend->IsChannelPaused(uint32(index));
}

float SNDDevice::GetChannelPlaybackProgress(int32 handle) const
{
    const int32 index = GetChannelIndex(handle);
    return index >= 0 ? pActiveBackend->GetChannelPlaybackProgress(uint32(index)) : 0.0f;
}

void SNDDevice::SetChannelPlaybackProgress(int32 handle, float progress) { WithChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelPlaybackProgress(index, progress); }); }

// A channel's entry does not record whether it plays a sound or music, so the caller picks the
// method that scales by the matching global volume.
void SNDDevice::SetSoundChannelVolume(int32 handle, float volume) { WithChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelVolume(index, volume * fSoundVolume); }); }

void SNDDevice::SetMusicChannelVolume(int32 handle, float volume) { WithChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelVolume(index, volume * fMusicVolume); }); }

void SNDDevice::SetChannelPitch(int32 handle, float pitch) { WithChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelPitch(index, pitch); }); }

void SNDDevice::SetChannelLooping(int32 handle, bool loop) { WithChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelLooping(index, loop); }); }

void SNDDevice::SetChannelPosition(int32 handle, const Vector3& position) { WithSpatialChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelPosition(index, position); }); }

void SNDDevice::SetChannelVelocity(int32 handle, const Vector3& velocity) { WithSpatialChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelVelocity(index, velocity); }); }

void SNDDevice::SetChannelRolloffFactor(int32 handle, float factor) { WithSpatialChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelRolloffFactor(index, factor); }); }

void SNDDevice::SetChannelReferenceDistance(int32 handle, float distance) { WithSpatialChannel(handle, [&](uint32 index) { pActiveBackend->SetChannelReferenceDistance(index, distance); }); }

// Volumes ----------------------------------------------------------------------------------------------

void SNDDevice::SetMasterVolume(float volume)
{
    const auto keep = [volume](Deferred& deferred)
    {
        deferred.bMasterVolume = true;
        // Kept unclamped; ApplyMasterVolume limits the value when it is replayed.
        deferred.fMasterVolume = volume;
    };
    if (DeferWhileOpening(keep) || !Settle() || bSuspended)
        return;
    ApplyMasterVolume(volume);
}

void SNDDevice::ApplyMasterVolume(float volume)
{
    // Remembered even while muted, so that SetMuted(false) restores the latest volume and not the
    // one from before muting.
    fMasterVolume = Clamp01(volume);
    if (!bMuted && pActiveBackend)
        pActiveBackend->SetMasterVolume(fMasterVolume);
}

void SNDDevice::SetMuted(bool muted)
{
    if (!Settle() || bSuspended || muted == bMuted)
        return;
    bMuted = muted;
    if (pActiveBackend)
        pActiveBackend->SetMasterVolume(muted ? 0.0f : fMasterVolume);
}

void SNDDevice::SetSoundVolume(float volume)
{
    const auto keep = [volume](Deferred& deferred)
    {
        deferred.bSoundVolume = true;
        deferred.fSoundVolume = volume;
    };
    // Unlike the master volume, this is accepted while suspended, as it only sets a factor for
    // later calls and does not touch the back end.
    if (!DeferWhileOpening(keep) && Settle())
        fSoundVolume = Clamp01(volume);
}

void SNDDevice::SetMusicVolume(float volume)
{
    const auto keep = [volume](Deferred& deferred)
    {
        deferred.bMusicVolume = true;
        deferred.fMusicVolume = volume;
    };
    if (!DeferWhileOpening(keep) && Settle())
        fMusicVolume = Clamp01(volume);
}

void SNDDevice::ApplyDeferred(const Deferred& deferred)
{
    // The flags tell a value that was set from one never touched. Only the last value of a kind
    // survives: a volume set to 0.2 and then 0.7 is applied once, as 0.7.
    if (deferred.bMasterVolume)
        ApplyMasterVolume(deferred.fMasterVolume);
    if (deferred.bSoundVolume)
        fSoundVolume = Clamp01(deferred.fSoundVolume);
    if (deferred.bMusicVolume)
        fMusicVolume = Clamp01(deferred.fMusicVolume);
    const float* listener = deferred.aListener;
    if (deferred.bListener)
        ApplyListener(Vector3(listener[0], listener[1], listener[2]), Vector3(listener[3], listener[4], listener[5]),
                      Vector3(listener[6], listener[7], listener[8]));
}

bool SNDDevice::SetReverbPreset(uint32 preset) { return IsReady() && pActiveBackend->SetReverbPreset(preset); }

void SNDDevice::SetReverbLevel(float level)
{
    if (IsReady())
        pActiveBackend->SetReverbLevel(level);
}

// Samples and streams ------------------------------------------------------------------------------------

bool SNDDevice::CreateSample(uint32& sample, const char*, const uint8* data, uint32 size, bool raw, uint32 channels, uint32 rate)
{
    return IsReady() && pActiveBackend->SampleCreate(sample, data, size, raw, channels, rate);
}

void SNDDevice::FreeSample(uint32 sample)
{
    if (IsReady())
        pActiveBackend->SampleFree(sample);
}

float SNDDevice::GetSampleLength(uint32 sample) const { return IsReady() ? pActiveBackend->SampleGetLength(sample) : 0.0f; }

bool SNDDevice::CreateStream(uint32& handle, const char*, const uint8* data, uint32 size)
{
    return IsReady() && pActiveBackend->StreamCreate(handle, data, size);
}

void SNDDevice::CloseStream(uint32 handle)
{
    if (IsReady())
        pActiveBackend->StreamClose(handle);
}

float SNDDevice::GetStreamLength(uint32 handle) const { return IsReady() ? pActiveBackend->StreamGetLength(handle) : 0.0f; }

float SNDDevice::GetStreamCursor(uint32 handle) const { return IsReady() ? pActiveBackend->StreamGetCursor(handle) : 0.0f; }

bool SNDDevice::OpenMovieStream(SNDMovieSource* movie)
{
    if (!movie || !IsReady())
        return false;
    // Movie calls share this lock with listener updates and Shutdown, so the back end is not shut
    // down in the middle of one.
    MutexLock lock(oMutex);
    return pActiveBackend->OpenMovieStream(movie);
}

void SNDDevice::CloseMovieStream(SNDMovieSource* movie)
{
    // Also while suspended: the stream would otherwise outlive the movie that feeds it.
    if (!movie || !Settle() || !pActiveBackend)
        return;
    MutexLock lock(oMutex);
    pActiveBackend->CloseMovieStream(movie);
}

float SNDDevice::GetMovieStreamTime(SNDMovieSource* movie)
{
    if (!movie || !IsReady())
        return 0.0f;
    MutexLock lock(oMutex);
    return pActiveBackend->GetMovieStreamTime(movie);
}

float SNDDevice::ComputeSpatializationGain(float distance, float rolloff, float referenceDistance)
{
    // Distances inside the reference count as the reference itself. With reference 10 and rolloff
    // 1, distance 30 is 20 beyond it, and the gain is 10 / (10 + 20) = 0.33.
    const float beyond = (distance > referenceDistance ? distance : referenceDistance) - referenceDistance;
    const float gain = referenceDistance / (referenceDistance + rolloff * beyond);
    // Caps the gain at 1, also for a NaN: reference 0 at distance 0 divides 0 by 0, and the failed
    // comparison then picks 1.
    return gain < 1.0f ? gain : 1.0f;
}
}
