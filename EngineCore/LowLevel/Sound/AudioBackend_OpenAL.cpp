/*
 * Plays sound effects through a fixed pool of OpenAL sources and turns PCM, VAG data or file
 * images that ALUT can read into AL buffers. Init takes an output, opens the reverb and then
 * generates the sources, because each source is connected to the reverb as it is made; Shutdown
 * takes these apart in the opposite order. PlaySound picks a source and returns its index, which
 * is the channel number that the other channel methods expect. The source's looping flag and AL
 * state, read back from the driver, decide whether a channel counts as playing and whether a new
 * sound may take it.
 */
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/VAGDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kRule = "--------------------------------------------";
constexpr float kMinimumPitch = 0.03125f;
// At or below this rolloff a sound is treated as having no distance falloff, and its source is
// placed relative to the listener.
constexpr float kRelativeRolloff = 1e-6f;
constexpr uint32 kVAGRate = 44100;
// Output room per byte of a VAG image, more than twice what decoding needs.
constexpr uint32 kVAGExpansion = 8;
// A VAG image decodes to 3.5 times its size: anything near this is no sound effect.
constexpr uint64 kMaxVAGBytes = 64u << 20;

struct DriverError
{
    int iCode;
    const char* pText;
};
constexpr DriverError kDriverErrors[] = {
    {0x200, "SND Driver Error : ALUT ran out of memory."},
    {0x203, "SND Driver Error : ALUT has not been initialised."},
    {0x204, "SND Driver Error : There is no current AL context."},
    {0x205, "SND Driver Error : There was already an AL error on entry to alutCreateBufferFromFileImage."},
    {0x206, "SND Driver Error : There was already an ALC error on entry to alutCreateBufferFromFileImage."},
    {0x20C, "SND Driver Error : There was an error generating an AL buffer."},
    {0x20D, "SND Driver Error : There was an error passing buffer data to AL."},
    {0x20F, "SND Driver Error : Unsupported file type."},
    {0x210, "SND Driver Error : Unsupported mode within an otherwise usable file type."},
    {0x211, "SND Driver Error : The sound data was corrupt or truncated."},
    {0xA001, "SND Driver Error : AL_INVALID_NAME"},
    {0xA002, "SND Driver Error : AL_INVALID_ENUM"},
    {0xA003, "SND Driver Error : AL_INVALID_VALUE"},
    {0xA004, "SND Driver Error : AL_INVALID_OPERATION"},
    {0xA005, "SND Driver Error : AL_OUT_OF_MEMORY"},
};

// ALUT codes and AL codes lie in separate ranges, so one table serves both. A code that is not
// listed is logged as a plain number.
void LogDriverError(int code)
{
    for (const DriverError& error : kDriverErrors)
        if (error.iCode == code)
            return Log::Warning(LogCategory::kDebug, error.pText);
    Log::WarningF(LogCategory::kDebug, "SND Driver Error : %d", code);
}

bool RuntimeSocketExists(const char* runtime, const char* name)
{
    char path[512];
    const int length = std::snprintf(path, sizeof(path), "%s/%s", runtime, name);
    // snprintf returns the length the full path would need, so a path that was cut short counts as
    // absent instead of testing some other file.
    return length > 0 && size_t(length) < sizeof(path) && access(path, F_OK) == 0;
}

// Without a sound card or a sound server, asking OpenAL for its default device only makes the ALSA
// library print its failures on the terminal: the silent output is chosen at once instead. A driver
// list the user gives OpenAL is always honoured.
bool SystemOutputMayExist()
{
    // Only the presence of these variables counts here; what they hold is left to the libraries
    // that read them.
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("PULSE_SERVER") || std::getenv("PIPEWIRE_REMOTE"))
        return true;
    if (access("/dev/snd", F_OK) == 0 || access("/dev/dsp", F_OK) == 0 || access("/run/pulse/native", F_OK) == 0)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && (RuntimeSocketExists(runtime, "pulse/native") || RuntimeSocketExists(runtime, "pipewire-0"));
}

const char* OrUnknown(const char* text) { return text ? text : "Unknown"; }
const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

ALint GetBufferInt(uint32 buffer, ALenum what)
{
    // AL leaves the output untouched when a query fails, so the zero set here is what callers get
    // for a bad buffer name.
    ALint value = 0;
    alGetBufferi(buffer, what, &value);
    return value;
}

// Returns 0 on failure, which AL never hands out as the name of a real buffer. The data is copied
// by alBufferData, so the caller may free its memory as soon as this returns.
ALuint MakeBuffer(ALenum format, const void* data, uint32 size, uint32 rate)
{
    ALuint buffer = 0;
    // AL keeps the first error until it is read. An old one has to be cleared here or it would be
    // blamed on the calls below.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alBufferData(buffer, format, data, ALsizei(size), ALsizei(rate));
    if (alGetError() == AL_NO_ERROR)
        return buffer;
    // The name was already generated when the upload failed, so it has to be given back.
    alDeleteBuffers(1, &buffer);
    return 0;
}
}

int32 AudioBackend_OpenAL::GetSourceInt(uint32 source, int32 what)
{
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

AudioBackend_OpenAL::Output AudioBackend_OpenAL::eRequestedOutput = AudioBackend_OpenAL::Output::kSystem;

AudioBackend_OpenAL::AudioBackend_OpenAL(SNDDevice& device) : rDevice(device) {}

AudioBackend_OpenAL::~AudioBackend_OpenAL()
{
    if (eOutput != ActiveOutput::kNone)
        Shutdown();
}

// Output --------------------------------------------------------------------------------------------

bool AudioBackend_OpenAL::OpenOutput()
{
    eOutput = ActiveOutput::kNone;
    // A request for the loopback output skips this step, so it never opens a real device.
    if (eRequestedOutput == Output::kSystem && SystemOutputMayExist())
    {
        pALDevice = alcOpenDevice(nullptr);
        if (pALDevice)
            eOutput = ActiveOutput::kSystem;
    }
    // Reached for a loopback request, when no system output seems to exist, and when the default
    // device refused to open. The last two become the silent output.
    if (!pALDevice)
    {
        // The loopback device is an extension of OpenAL Soft, so its functions are looked up at
        // run time and may be missing.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        pALDevice = openLoopback ? openLoopback(nullptr) : nullptr;
        if (!pALDevice)
            return false;
        eOutput = eRequestedOutput == Output::kLoopback ? ActiveOutput::kLoopback : ActiveOutput::kSilent;
    }
    // One float per frame is the layout RenderLoopback counts on when it copies and offsets
    // samples; changing the channels or the type here means changing that code too. A system
    // device gets no attributes and keeps its own format.
    const ALCint loopbackFormat[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, ALCint(kLoopbackRate), 0};
    pALContext = alcCreateContext(pALDevice, eOutput == ActiveOutput::kSystem ? nullptr : loopbackFormat);
    // The order matters: ALUT is started without a context of its own and needs ours to be current
    // already. If any of the three fails, CloseOutput releases what was opened and resets the
    // pointers, so a later attempt starts from nothing.
    if (pALContext && alcMakeContextCurrent(pALContext) && alutInitWithoutContext(nullptr, nullptr))
    {
        oLastRender = std::chrono::steady_clock::now();
        return true;
    }
    CloseOutput();
    return false;
}

bool AudioBackend_OpenAL::TakeOutput()
{
    // A prepared result counts only if the requested output has not changed since. A prepared
    // attempt that failed is also taken as the answer and is not tried again in this call.
    const bool prepared = bOutputPrepared && ePreparedOutput == eRequestedOutput;
    if (bOutputPrepared && bPreparedOutputOpen && !prepared)
    {
        // ALUT was started on the prepared context, so it has to exit before that context is
        // destroyed.
        alutExit();
        CloseOutput();
    }
    // The prepared output is used up by one call; the next Init opens its own unless PrepareInit
    // runs again.
    bOutputPrepared = false;
    if (!(prepared ? bPreparedOutputOpen : OpenOutput()))
        return false;
    if (eOutput == ActiveOutput::kSilent)
        Log::Warning(LogCategory::kSound, "SND Output : no audio device, sound plays to a silent output");
    return true;
}

void AudioBackend_OpenAL::CloseOutput()
{
    // A context must not be current when it is destroyed, and the device can only be closed after
    // its context is gone.
    alcMakeContextCurrent(nullptr);
    if (pALContext)
        alcDestroyContext(pALContext);
    if (pALDevice)
        alcCloseDevice(pALDevice);
    pALContext = nullptr;
    pALDevice = nullptr;
    eOutput = ActiveOutput::kNone;
    // Frames left over from the old device must not be handed out as the start of the next one.
    iHeldFrames = 0;
}

bool AudioBackend_OpenAL::RenderLoopback(float* samples, uint32 frames)
{
    if (eOutput != ActiveOutput::kLoopback && eOutput != ActiveOutput::kSilent)
        return false;
    static const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // OpenAL Soft 1.19's reverb fades into new settings over 128 frames, in steps it rounds down to a
    // multiple of 4 while more frames of the render follow. A render whose length is no multiple of 4 can
    // leave 1 to 3 frames of a fade; a longer render then makes a step of none, and the reverb's filters,
    // given no frames, write on past their buffers. Every new reverb fades so (a slot emptied and filled
    // again, a new effect object too): the device is rendered in multiples of 4 frames only, and what a
    // request leaves of its last 4 waits for the next one.
    const uint32 held = iHeldFrames < frames ? iHeldFrames : frames;
    // The held frames sit at the end of the array, so with 2 held the copy starts at index 2. For
    // example, a request for 10 frames with none held renders 8 directly, then 4 into the array,
    // hands out 2 of those and holds 2. A following request for 5 takes these 2, renders 4 more,
    // hands out 3 and holds 1.
    std::memcpy(samples, aHeldFrames + (kRenderStep - iHeldFrames), held * sizeof(float));
    iHeldFrames -= held;
    samples += held;
    frames -= held;
    const uint32 whole = frames - frames % kRenderStep;
    if (whole)
        render(pALDevice, samples, ALCsizei(whole));
    if (const uint32 rest = frames - whole)
    {
        render(pALDevice, aHeldFrames, ALCsizei(kRenderStep));
        std::memcpy(samples + whole, aHeldFrames, rest * sizeof(float));
        iHeldFrames = kRenderStep - rest;
    }
    return true;
}

void AudioBackend_OpenAL::AdvanceSilentOutput()
{
    constexpr uint32 kMaxFrames = kLoopbackRate / 2;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - oLastRender).count();
    // Half a second is the most that is rendered in one call, so a long stall does not cause a
    // long burst of mixing. At 60 calls a second each call renders about 735 frames.
    uint32 frames = seconds * kLoopbackRate > kMaxFrames ? kMaxFrames : uint32(seconds * kLoopbackRate);
    // When less than one frame has passed, the time stamp stays as it is, so that very short
    // intervals add up instead of being lost.
    if (!frames)
        return;
    oLastRender = now;
    while (frames)
    {
        const uint32 chunk = frames < std::size(aSilentScratch) ? frames : uint32(std::size(aSilentScratch));
        RenderLoopback(aSilentScratch, chunk);
        frames -= chunk;
    }
}

// Lifecycle -----------------------------------------------------------------------------------------

void AudioBackend_OpenAL::OnInterruption(void* device, bool begins) { static_cast<SNDDevice*>(device)->Suspend(begins); }

bool AudioBackend_OpenAL::Init(SNDDevice::Capabilities& capabilities)
{
    // The device is passed as the callback's context, and OnInterruption casts it back to
    // SNDDevice to suspend or resume it.
    oSession.Initialize(&OnInterruption, &rDevice);
    oSession.SetCategory(SNDAudioSession::kCategoryAmbientSound);
    oSession.SetActive(true);
    if (!TakeOutput())
    {
        Log::Warning(LogCategory::kSound, "OpenAL could not be initialized.");
        return false;
    }
    capabilities.iMusicChannelCount = 2;
    capabilities.bSuspendSupported = true;
    capabilities.bMusicStreamsFromMemory = true;
    capabilities.bCompressedSamplesSupported = false;
    capabilities.bCaptureSupported = alcIsExtensionPresent(pALDevice, "ALC_EXT_CAPTURE") != 0;
    bCaptureAvailable = capabilities.bCaptureSupported;
    capabilities.bASASupported = false;
    // The reverb must be open before GenerateSources runs, since each new source is connected to
    // it there.
    capabilities.bEFXSupported = OpenReverb();
    static constexpr const char* kEAX[4] = {"EAX2.0", "EAX3.0", "EAX4.0", "EAX5.0"};
    // These are asked of the current AL context, so they have to come after TakeOutput.
    for (uint32 i = 0; i < 4; ++i)
        capabilities.bEAXPresent[i] = alIsExtensionPresent(kEAX[i]) != 0;
    LogDriver(capabilities);
    GenerateSources();
    return true;
}

void AudioBackend_OpenAL::PrepareInit()
{
    // Records which output was asked for, so that TakeOutput can tell whether the request changed
    // before Init ran.
    ePreparedOutput = eRequestedOutput;
    bPreparedOutputOpen = OpenOutput();
    bOutputPrepared = true;
}

void AudioBackend_OpenAL::LogDriver(SNDDevice::Capabilities& capabilities)
{
    Log::Message(LogCategory::kSound, kRule);
    // AL returns null for a string it cannot give, and OrUnknown keeps that null away from the %s
    // format.
    Log::MessageF(LogCategory::kSound, "SND Driver Vendor : %s", OrUnknown(alGetString(AL_VENDOR)));
    Log::MessageF(LogCategory::kSound, "SND Driver : %s", OrUnknown(alGetString(AL_RENDERER)));
    Log::MessageF(LogCategory::kSound, "SND Driver Version : %s", OrUnknown(alGetString(AL_VERSION)));
    Log::MessageF(LogCategory::kSound, "SND Output default specifier : %s", OrUnknown(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
    Log::MessageF(LogCategory::kSound, "SND Capture default specifier : %s",
                  capabilities.bCaptureSupported ? OrUnknown(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)) : "Unknown");
    Log::Message(LogCategory::kSound, kRule);
    Log::MessageF(LogCategory::kSound, "SND ASA Support : %s", YesNo(capabilities.bASASupported));
    Log::MessageF(LogCategory::kSound, "SND EFX Support : %s", YesNo(capabilities.bEFXSupported));
    static constexpr const char* kEAXLines[4] = {"SND EAX 2.0 Support : %s", "SND EAX 3.0 Support : %s", "SND EAX 4.0 Support : %s",
                                                 "SND EAX 5.0 Support : %s"};
    for (uint32 i = 0; i < 4; ++i)
        Log::MessageF(LogCategory::kSound, kEAXLines[i], YesNo(capabilities.bEAXPresent[i]));
}

void AudioBackend_OpenAL::GenerateSources()
{
    iSourceCount = 0;
    // Searching begins at the first source after the stream slots.
    iNextSearch = kStreamSlots;
    for (ALSource& source : aSources)
        source = ALSource();
    alGetError();
    for (ALSource& source : aSources)
    {
        ALuint name = 0;
        alGenSources(1, &name);
        // The driver may offer fewer sources than the pool holds. Stopping at the first failure
        // keeps the allocated ones in an unbroken run from index 0, which lets other loops use
        // iSourceCount as their limit.
        if (alGetError() != AL_NO_ERROR)
            break;
        source.iName = name;
        source.bAllocated = true;
        SendToReverb(name);
        ++iSourceCount;
    }
}

bool AudioBackend_OpenAL::Shutdown()
{
    uint32 rate = 0;
    // Capture is ended first, while everything else still exists. The rate is only there because
    // the call needs a place to write it.
    EnableMicrophone(false, rate);
    StopAllChannels();
    // Stream handles are the slot index plus one, so slot 0 has handle 1 and a handle of 0 can
    // mean none.
    for (uint32 slot = 0; slot < kStreamSlots; ++slot)
        if (aStreams[slot])
            StreamClose(slot + 1);
    CloseReverb();
    // By now the channels are stopped and hold no buffers, and deleting the sources still needs
    // the context that CloseOutput destroys below.
    for (ALSource& source : aSources)
        if (source.bAllocated)
            alDeleteSources(1, &source.iName);
    iSourceCount = 0;
    for (ALSource& source : aSources)
        source = ALSource();
    // ALUT has to exit while the context is still current.
    const bool exited = alutExit();
    CloseOutput();
    if (exited)
        Log::Message(LogCategory::kSound, "OpenAL did successfully shut down.");
    else
        Log::Warning(LogCategory::kSound, "OpenAL failed to shut down properly.");
    return true;
}

void AudioBackend_OpenAL::Suspend(bool suspend)
{
    constexpr uint32 kActivationTries = 100;
    constexpr uint32 kActivationRetryMicroseconds = 500;
    if (suspend)
    {
        // A suspended context is also no longer current, so AL calls made before the resume have
        // no effect.
        oSession.SetActive(false);
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(pALContext);
        return;
    }
    oSession.SetCategory(SNDAudioSession::kCategoryAmbientSound);
    // Activation may be refused at first, so it is tried up to 100 times with half a millisecond
    // between tries, about 50 ms in all. The context is resumed even if none succeeded.
    for (uint32 i = 0; i < kActivationTries && !oSession.SetActive(true); ++i)
        usleep(kActivationRetryMicroseconds);
    alcMakeContextCurrent(pALContext);
    alcProcessContext(pALContext);
    // Without this the silent output would count the suspended time as time to render.
    oLastRender = std::chrono::steady_clock::now();
}

// Sounds --------------------------------------------------------------------------------------------

bool AudioBackend_OpenAL::IsSourceFree(uint32 index) const
{
    // A paused source is not free: it still holds a sound that may be resumed. ChooseSoundSource
    // can take it only by priority.
    const ALint state = GetSourceInt(aSources[index].iName, AL_SOURCE_STATE);
    return state == AL_INITIAL || state == AL_STOPPED;
}

// Returns a source ready for a new sound, or -1 when each one is looping or busy with a higher
// priority. A free source is returned at once, even if a busy candidate was seen earlier;
// otherwise the best candidate is stopped and returned.
int32 AudioBackend_OpenAL::ChooseSoundSource(float priority)
{
    int32 candidate = -1;
    for (uint32 step = kStreamSlots; step < iSourceCount; ++step)
    {
        // From the next search index to the end, then from the first sound source.
        uint32 index = iNextSearch + (step - kStreamSlots);
        // Wraps within the sound sources only. With 32 sources and a next search index of 30, the
        // order is 30, 31, 16, 17 and so on up to 29.
        if (index >= iSourceCount)
            index -= iSourceCount - kStreamSlots;
        const ALSource& source = aSources[index];
        // Looping sounds do not end by themselves and are never taken over, whatever their
        // priority. StopChannel clears the flag, which opens the source to new sounds again.
        if (!source.bAllocated || GetSourceInt(source.iName, AL_LOOPING))
            continue;
        if (IsSourceFree(index))
            return int32(index);
        // The lowest priority goes first, and of equal ones the earliest started.
        if (source.fPriority <= priority &&
            (candidate < 0 || source.fPriority < aSources[candidate].fPriority ||
             (source.fPriority == aSources[candidate].fPriority && source.iSerial < aSources[candidate].iSerial)))
            candidate = int32(index);
    }
    // The old sound has to be stopped and its buffer detached, because AL refuses a new buffer on
    // a source that is playing or paused.
    if (candidate >= 0)
        StopChannel(uint32(candidate));
    return candidate;
}

int32 AudioBackend_OpenAL::PlaySound(SNDSound* sound, const SNDPlaySettings& settings)
{
    const float priority = settings.fPriority, rolloff = settings.fRolloff;
    // With no more sources than stream slots there is none left for sound effects.
    if (iSourceCount <= kStreamSlots)
        return -1;
    const int32 index = ChooseSoundSource(priority);
    if (index < 0)
        return -1;
    // The next search starts after this source, so free sources are used in turn; after the last
    // one it returns to the first sound source.
    iNextSearch = uint32(index) + 1 < iSourceCount ? uint32(index) + 1 : kStreamSlots;
    ALSource& source = aSources[index];
    // Serials grow with each sound started, which is how ChooseSoundSource finds the oldest among
    // equal priorities.
    source.iSerial = iNextSerial++;
    source.fPriority = priority;
    source.pStream = nullptr;
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    const Vector3& at = settings.pPosition ? *settings.pPosition : origin;
    const Vector3& speed = settings.pVelocity ? *settings.pVelocity : origin;
    const uint32 name = source.iName;
    alSource3f(name, AL_POSITION, at.x, at.y, at.z);
    alSource3f(name, AL_VELOCITY, speed.x, speed.y, speed.z);
    // With no falloff the position is read relative to the listener, so a sound without a position
    // plays right at the listener wherever it moves.
    alSourcei(name, AL_SOURCE_RELATIVE, rolloff <= kRelativeRolloff ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_ROLLOFF_FACTOR, rolloff);
    alSourcef(name, AL_REFERENCE_DISTANCE, settings.fReferenceDistance);
    alSourcei(name, AL_BUFFER, ALint(sound->GetSample()));
    alSourcei(name, AL_LOOPING, settings.bLoop ? AL_TRUE : AL_FALSE);
    SetSourceGain(name, settings.fVolume);
    alSourcef(name, AL_PITCH, 1.0f);
    // AL keeps an offset set before playback and applies it when the source starts. A start
    // progress of 0.25 on a 4 second sound begins at 1 second.
    alSourcef(name, AL_SEC_OFFSET, settings.fStartProgress * sound->GetLength());
    alSourcePlay(name);
    return index;
}

void AudioBackend_OpenAL::SetChannelPosition(uint32 channel, const Vector3& position)
{
    alSource3f(aSources[channel].iName, AL_POSITION, position.x, position.y, position.z);
}

void AudioBackend_OpenAL::SetChannelVelocity(uint32 channel, const Vector3& velocity)
{
    alSource3f(aSources[channel].iName, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void AudioBackend_OpenAL::SetChannelRolloffFactor(uint32 channel, float factor)
{
    alSourcef(aSources[channel].iName, AL_ROLLOFF_FACTOR, factor);
    // Applies the same threshold as PlaySound, so a channel changes between listener and world
    // coordinates when its rolloff crosses it. The stored position is not converted.
    alSourcei(aSources[channel].iName, AL_SOURCE_RELATIVE, factor <= kRelativeRolloff ? AL_TRUE : AL_FALSE);
}

void AudioBackend_OpenAL::SetChannelReferenceDistance(uint32 channel, float distance)
{
    alSourcef(aSources[channel].iName, AL_REFERENCE_DISTANCE, distance);
}

bool AudioBackend_OpenAL::IsChannelPlaying(uint32 channel) const
{
    const uint32 name = aSources[channel].iName;
    const ALint state = GetSourceInt(name, AL_SOURCE_STATE);
    // Looping counts as playing in any state, and so does paused, so a caller that wants to tell a
    // pause apart has to ask IsChannelPaused.
    return GetSourceInt(name, AL_LOOPING) || state == AL_PLAYING || state == AL_PAUSED;
}

bool AudioBackend_OpenAL::IsChannelPaused(uint32 channel) const { return GetSourceInt(aSources[channel].iName, AL_SOURCE_STATE) == AL_PAUSED; }

float AudioBackend_OpenAL::GetChannelPlaybackProgress(uint32 channel) const
{
    if (!IsChannelPlaying(channel))
        return 0.0f;
    const ALSource& source = aSources[channel];
    const float offset = float(GetSourceInt(source.iName, AL_BYTE_OFFSET));
    float progress = 0.0f;
    // AL counts the byte offset from the start of the source's queue, so the stream position of
    // the oldest queued buffer is added. With that buffer at 32768, an offset of 4096 and a total
    // of 147456 bytes, the progress is 36864 / 147456 = 0.25.
    if (const ALStream* stream = source.pStream)
        progress = stream->iTotalBytes > 0 ? float(double(stream->aBufferPositions[stream->iNextUnqueue] + int64(offset)) / double(stream->iTotalBytes)) : 0.0f;
    else
    {
        const ALint size = GetBufferInt(uint32(GetSourceInt(source.iName, AL_BUFFER)), AL_SIZE);
        // A sound effect has its whole sample in one buffer, so the offset alone is enough. A size
        // of 0, as from a failed query, gives 0 instead of a division by zero.
        progress = size > 0 ? offset / float(size) : 0.0f;
    }
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}

void AudioBackend_OpenAL::SetChannelPlaybackProgress(uint32 channel, float progress)
{
    // An idle channel is left alone, so the position cannot be set ahead of playing.
    if (!IsChannelPlaying(channel))
        return;
    const uint32 name = aSources[channel].iName;
    const float size = float(GetBufferInt(uint32(GetSourceInt(name, AL_BUFFER)), AL_SIZE));
    const float offset = progress * size;
    alSourcei(name, AL_BYTE_OFFSET, ALint(offset < size ? (offset > 0.0f ? offset : 0.0f) : size));
}

bool AudioBackend_OpenAL::PauseChannel(uint32 channel, bool pause)
{
    if (pause)
        alSourcePause(aSources[channel].iName);
    else
        alSourcePlay(aSources[channel].iName);
    return true;
}

bool AudioBackend_OpenAL::PauseAllChannels(bool pause)
{
    // Playing resumes what was paused: a source that had ended must not start over.
    for (uint32 i = 0; i < iSourceCount; ++i)
        if (GetSourceInt(aSources[i].iName, AL_SOURCE_STATE) == (pause ? AL_PLAYING : AL_PAUSED))
            PauseChannel(i, pause);
    return true;
}

void AudioBackend_OpenAL::SetAllChannelsVolume(float volume)
{
    for (uint32 i = 0; i < iSourceCount; ++i)
        SetChannelVolume(i, volume);
}

bool AudioBackend_OpenAL::StopAllChannels()
{
    // Goes over the whole pool and not just iSourceCount; StopChannel returns early for sources
    // that were never allocated.
    for (uint32 i = 0; i < kMaxSources; ++i)
        StopChannel(i);
    return true;
}

bool AudioBackend_OpenAL::StopChannel(uint32 channel)
{
    ALSource& source = aSources[channel];
    if (!source.bAllocated)
        return true;
    // The flag outlives the sound in AL, and both IsChannelPlaying and ChooseSoundSource would go
    // on treating the source as busy if it stayed set.
    alSourcei(source.iName, AL_LOOPING, AL_FALSE);
    alSourceStop(source.iName);
    // Rewinding puts the source back into its initial state, with its offset at the start.
    alSourceRewind(source.iName);
    // A stopped source lets go of its whole queue at once.
    alSourcei(source.iName, AL_BUFFER, 0);
    // The stream itself stays open in its slot. Its ring indices and its file go back to the
    // beginning and its link to the source is cut, so it holds no claim on a source that may be
    // reused.
    if (ALStream* stream = source.pStream)
    {
        stream->iNextFill = stream->iNextUnqueue = 0;
        stream->iQueued = 0;
        stream->iSource = -1;
        stream->oFile.Rewind();
        source.pStream = nullptr;
    }
    return true;
}

void AudioBackend_OpenAL::SetMasterVolume(float volume) { alListenerf(AL_GAIN, volume); }

void AudioBackend_OpenAL::SetChannelVolume(uint32 channel, float volume) { SetSourceGain(aSources[channel].iName, volume); }

void AudioBackend_OpenAL::SetSourceGain(uint32 source, float volume) { alSourcef(source, AL_GAIN, volume > 0.0f ? volume : 0.0f); }

void AudioBackend_OpenAL::SetChannelPitch(uint32 channel, float pitch)
{
    // AL accepts only a pitch above zero, so zero, negative and NaN values become 1/32, five
    // octaves down.
    alSourcef(aSources[channel].iName, AL_PITCH, pitch > kMinimumPitch ? pitch : kMinimumPitch);
}

void AudioBackend_OpenAL::SetChannelLooping(uint32 channel, bool loop) { alSourcei(aSources[channel].iName, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); }

// Samples -------------------------------------------------------------------------------------------

bool AudioBackend_OpenAL::SampleCreate(uint32& sample, const uint8* data, uint32 size, bool raw, uint32 channels, uint32 rate)
{
    // Empty input fails before the sample is written, so the caller's value stays as it was. In
    // later failures it is 0.
    if (!data || !size)
        return false;
    sample = 0;
    if (raw)
    {
        // Raw data is 16-bit PCM, and each channel count other than 1 is taken as stereo. AL wants
        // whole frames, so 1003 bytes of stereo are cut to 1000.
        const uint32 frame = channels == 1 ? 2 : 4;
        sample = MakeBuffer(channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, size - size % frame, rate);
    }
    else if (size >= 4 && std::memcmp(data, "VAGp", 4) == 0)
    {
        // Computed in 64 bits so that a large size cannot wrap around before it is compared with
        // the limit. The limit lets images of up to 8 MiB through, and the casts to 32 bits below
        // then lose nothing.
        const uint64 capacity = uint64(size) * kVAGExpansion;
        if (capacity <= kMaxVAGBytes)
            if (uint8* pcm = static_cast<uint8*>(QUORIN_ALLOCATE(uint32(capacity), kMemoryTagSounds)))
            {
                uint32 bytes = 0;
                DecodeVAG(data, size, uint32(capacity), pcm, bytes);
                if (bytes)
                    sample = MakeBuffer(AL_FORMAT_MONO16, pcm, bytes, kVAGRate);
                // Memory::Free is given the same size and tag as the allocation, not the number of
                // bytes decoded.
                Memory::Free(pcm, uint32(capacity), kMemoryTagSounds);
            }
    }
    else
    {
        // ALUT refuses to load while an older AL error is still pending, so that is cleared first.
        alGetError();
        sample = alutCreateBufferFromFileImage(data, ALsizei(size));
    }
    if (sample)
        return true;
    // An MPEG audio frame begins with a byte of 0xFF, so this is only a hint in the log; the
    // method fails either way.
    if (data[0] == 0xFF)
        Log::Warning(LogCategory::kSound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
    const ALenum alut = alutGetError();
    const ALenum al = alGetError();
    // ALUT's own code is preferred because it names the cause more closely; the AL code is used
    // when ALUT reports nothing.
    LogDriverError(alut != ALUT_ERROR_NO_ERROR ? alut : al);
    return false;
}

void AudioBackend_OpenAL::SampleFree(uint32 sample)
{
    // AL will not delete a buffer that is still attached to a source, so each sound source using
    // it is stopped and emptied first. Stream sources are left out because they play from their
    // own queued buffers.
    for (const ALSource& source : aSources)
        if (source.bAllocated && !source.pStream && uint32(GetSourceInt(source.iName, AL_BUFFER)) == sample)
        {
            alSourceStop(source.iName);
            alSourcei(source.iName, AL_BUFFER, 0);
        }
    alDeleteBuffers(1, &sample);
}

float AudioBackend_OpenAL::SampleGetLength(uint32 sample) const
{
    const ALint size = GetBufferInt(sample, AL_SIZE);
    const ALint bits = GetBufferInt(sample, AL_BITS);
    const ALint channels = GetBufferInt(sample, AL_CHANNELS);
    const ALint frequency = GetBufferInt(sample, AL_FREQUENCY);
    // Failed queries come back as 0, so an unknown sample has length 0 and nothing below divides
    // by zero.
    if (size <= 0 || bits <= 0 || channels <= 0 || frequency <= 0)
        return 0.0f;
    // For example, 176400 bytes of 16-bit stereo at 44100 Hz are 88200 samples, or 44100 per
    // channel, which is 1 second.
    return float(size) / float(bits / 8) / float(channels) / float(frequency);
}
}
