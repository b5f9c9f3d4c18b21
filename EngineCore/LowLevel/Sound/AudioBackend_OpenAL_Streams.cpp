/*
 * Plays long sounds piece by piece through small rings of AL buffers. A stream draws on one of
 * three feeds: an Ogg file, a movie's sound or a PCM block. Its slot in the stream table is also
 * the index of the source it plays on, and its handle is the slot plus one. Music is filled and
 * queued when it starts, while a fed stream starts empty. After that Update, which must be called
 * regularly, takes back the played buffers, refills them and restarts a source that ran dry.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <AL/al.h>

#include <cstring>

namespace Quorin::EngineCore
{
// Handle 0 means no stream, so handle 1 is slot 0. A handle out of range gives null, as does a
// slot that is closed.
AudioBackend_OpenAL::ALStream* AudioBackend_OpenAL::GetStream(uint32 handle) const
{
    return handle > 0 && handle <= kStreamSlots ? aStreams[handle - 1] : nullptr;
}

int32 AudioBackend_OpenAL::FindFreeStreamSlot() const
{
    for (uint32 slot = 0; slot < kStreamSlots; ++slot)
        if (!aStreams[slot])
            return int32(slot);
    return -1;
}

bool AudioBackend_OpenAL::StreamCreate(uint32& handle, const uint8* data, uint32 size)
{
    if (!data || size < 4 || std::memcmp(data, "OggS", 4) != 0)
        return false;
    const int32 free = FindFreeStreamSlot();
    if (free < 0)
        return false;
    const uint32 slot = uint32(free);
    ALStream* stream = new (QUORIN_HERE) ALStream();
    if (!stream)
        return false;
    alGetError();
    // The buffers are made only if the file opens, and the comma lets the error test follow at
    // once. When alGenBuffers fails it makes no buffers, so deleting the stream is all the cleanup
    // needed.
    if (!stream->oFile.Open(data, size) || (alGenBuffers(ALsizei(kStreamBuffers), stream->aALBuffers), alGetError() != AL_NO_ERROR))
    {
        delete stream;
        return false;
    }
    stream->iTotalBytes = stream->oFile.GetPCMByteLength();
    aStreams[slot] = stream;
    handle = slot + 1;
    return true;
}

void AudioBackend_OpenAL::StreamClose(uint32 handle)
{
    ALStream* stream = GetStream(handle);
    if (!stream)
        return;
    // AL does not delete a buffer that a source still holds, so the channel is stopped first.
    if (stream->iSource >= 0)
        StopChannel(uint32(stream->iSource));
    alDeleteBuffers(ALsizei(kStreamBuffers), stream->aALBuffers);
    delete stream;
    aStreams[handle - 1] = nullptr;
}

float AudioBackend_OpenAL::StreamGetLength(uint32 handle) const
{
    const ALStream* stream = GetStream(handle);
    return stream ? stream->oFile.GetLength() : 0.0f;
}

float AudioBackend_OpenAL::StreamGetCursor(uint32 handle) const
{
    const ALStream* stream = GetStream(handle);
    return stream ? stream->oFile.GetCursor() : 0.0f;
}

bool AudioBackend_OpenAL::OpenMovieStream(SNDMovieSource* movie)
{
    if (!movie->GetAudioChannelCount())
        return false;
    ALStream* stream = OpenFedStream();
    if (stream)
        stream->pMovie = movie;
    return stream;
}

// Opens a stream without a file and binds it to its source at once; the caller then sets the movie
// or block that feeds it. The slot must be below iSourceCount as well as free, because it also
// picks the source.
AudioBackend_OpenAL::ALStream* AudioBackend_OpenAL::OpenFedStream()
{
    const int32 free = FindFreeStreamSlot();
    if (free < 0 || uint32(free) >= iSourceCount)
        return nullptr;
    const uint32 slot = uint32(free);
    ALStream* stream = new (QUORIN_HERE) ALStream();
    if (!stream)
        return nullptr;
    alGetError();
    alGenBuffers(ALsizei(kStreamBuffers), stream->aALBuffers);
    if (alGetError() != AL_NO_ERROR)
    {
        delete stream;
        return nullptr;
    }
    aStreams[slot] = stream;
    ALSource& source = aSources[slot];
    if (source.pStream)
        StopChannel(slot);
    stream->iSource = int32(slot);
    source.pStream = stream;
    const uint32 name = source.iName;
    // AL refuses to change the buffer of a playing or paused source, so it is stopped first.
    // Relative to the listener and without rolloff, the sound does not fade with distance.
    alSourceStop(name);
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, 1.0f);
    alSourcef(name, AL_PITCH, 1.0f);
    // `Update` starts it once buffers are queued.
    alSourcePlay(name);
    alSourcePause(name);
    return stream;
}

void AudioBackend_OpenAL::CloseMovieStream(SNDMovieSource* movie) { CloseFedStream(movie, nullptr); }

void AudioBackend_OpenAL::CloseFedStream(const SNDMovieSource* movie, const SNDPCMBlock* block)
{
    // Both pointers must match: the caller passes null for the kind it does not mean, which keeps
    // movie and block streams apart.
    for (uint32 slot = 0; slot < kStreamSlots; ++slot)
        if (aStreams[slot] && aStreams[slot]->pMovie == movie && aStreams[slot]->pBlock == block)
            return StreamClose(slot + 1);
}

float AudioBackend_OpenAL::GetMovieStreamTime(SNDMovieSource* movie) const
{
    for (const ALStream* stream : aStreams)
        if (stream && stream->pMovie == movie)
        {
            // Two bytes a sample: stereo at 48000 Hz makes 192000 bytes a second. Each queued
            // buffer counts as a full one, and a movie without channels or rate gives 0.
            const uint32 bytesPerSecond = movie->GetAudioChannelCount() * movie->GetAudioSampleRate() * 2;
            return bytesPerSecond ? float(stream->iQueued) * float(kStreamBufferBytes) / float(bytesPerSecond) : 0.0f;
        }
    return 0.0f;
}

bool AudioBackend_OpenAL::FillMovieBuffer(ALStream& stream, uint32 buffer)
{
    SNDMovieSource& movie = *stream.pMovie;
    if (!movie.IsAudioReady())
        return false;
    movie.LockAudio();
    const uint32 count = movie.GetAudioSampleCount();
    const uint32 channels = movie.GetAudioChannelCount();
    bool filled = false;
    if (channels > 2)
        Log::Warning(LogCategory::kNone, "Too many audio channels (1 or 2 supported)");
    else if (count && channels)
    {
        // Whole sample frames only: AL refuses a stereo buffer of an odd sample count.
        const uint32 samples = count - count % channels;
        alBufferData(stream.aALBuffers[buffer], channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, movie.GetAudioSamples(),
                     ALsizei(samples * sizeof(int16)), ALsizei(movie.GetAudioSampleRate()));
        // Only now, since alBufferData has taken its own copy of the samples.
        movie.ConsumeAudio();
        filled = true;
    }
    movie.UnlockAudio();
    return filled;
}

bool AudioBackend_OpenAL::FillStreamBuffer(ALStream& stream, uint32 buffer)
{
    if (stream.pMovie)
        return FillMovieBuffer(stream, buffer);
    if (stream.pBlock)
        return FillBlockBuffer(stream, buffer);
    // Read before ReadPCM moves it on, so that it marks where this buffer begins.
    const int64 position = stream.oFile.GetPCMBytePosition();
    const int32 read = stream.oFile.ReadPCM(aStreamScratch, kStreamBufferBytes);
    if (read <= 0)
        return false;
    const ALenum format = stream.oFile.GetChannelCount() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // A frame is one 16-bit sample for each channel. AL refuses a partial one, so 4098 stereo
    // bytes would go in as 4096.
    const uint32 frame = format == AL_FORMAT_MONO16 ? 2 : 4;
    alBufferData(stream.aALBuffers[buffer], format, aStreamScratch, ALsizei(uint32(read) - uint32(read) % frame), ALsizei(stream.oFile.GetSampleRate()));
    stream.aBufferPositions[buffer] = position;
    stream.aBufferSizes[buffer] = uint32(read);
    // Music always loops: the buffer after the end starts the file again.
    if (uint32(read) < kStreamBufferBytes)
        stream.oFile.Rewind();
    return true;
}

int32 AudioBackend_OpenAL::PlayMusic(SNDMusic* music, float volume, bool, float, float startProgress)
{
    const uint32 handle = music->GetDeviceObject();
    ALStream* stream = GetStream(handle);
    if (!stream || handle > iSourceCount)
        return -1;
    const uint32 slot = handle - 1;
    ALSource& source = aSources[slot];
    if (source.pStream && source.pStream != stream)
        StopChannel(slot);
    stream->iSource = int32(slot);
    source.pStream = stream;
    // The start is a fraction of the whole PCM length: 0.5 of 1000000 bytes seeks to 500000.
    // Doubles keep the product exact enough for long files.
    if (startProgress > 1e-6f)
        stream->oFile.SeekPCMByte(int64(double(startProgress) * double(stream->iTotalBytes)));
    stream->iNextFill = stream->iNextUnqueue = 0;
    stream->iQueued = 0;
    uint32 filled = 0;
    while (filled < kStreamBuffers && FillStreamBuffer(*stream, filled))
        ++filled;
    // With the whole ring filled this wraps to 0, the oldest buffer and the first to come back.
    stream->iNextFill = filled % kStreamBuffers;
    const uint32 name = source.iName;
    alSourceStop(name);
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    if (filled)
        alSourceQueueBuffers(name, ALsizei(filled), stream->aALBuffers);
    SetSourceGain(name, volume);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcePlay(name);
    stream->iQueued = int32(filled);
    return int32(slot);
}

void AudioBackend_OpenAL::UpdateStream(ALStream& stream)
{
    const uint32 name = aSources[stream.iSource].iName;
    const ALint processed = GetSourceInt(name, AL_BUFFERS_PROCESSED);
    // Buffers come back in the order they were queued, so one index going round the ring names the
    // next. It must advance once for each buffer taken.
    for (ALint i = 0; i < processed; ++i)
    {
        alSourceUnqueueBuffers(name, 1, &stream.aALBuffers[stream.iNextUnqueue]);
        stream.iNextUnqueue = (stream.iNextUnqueue + 1) % kStreamBuffers;
    }
    // At most one buffer is filled for each update, which spreads the cost of decoding. Fewer
    // queued than the ring holds means that the one at iNextFill is free. If the feed has nothing,
    // the index stays and the same buffer is tried next time.
    if (GetSourceInt(name, AL_BUFFERS_QUEUED) < ALint(kStreamBuffers) && FillStreamBuffer(stream, stream.iNextFill))
    {
        alSourceQueueBuffers(name, 1, &stream.aALBuffers[stream.iNextFill]);
        stream.iNextFill = (stream.iNextFill + 1) % kStreamBuffers;
    }
    const ALint queued = GetSourceInt(name, AL_BUFFERS_QUEUED);
    const ALint state = GetSourceInt(name, AL_SOURCE_STATE);
    // A stream that ran dry stopped: it starts again as soon as data is back. A movie's sound follows
    // the movie's pauses.
    if (stream.pMovie && stream.pMovie->IsPaused())
        alSourcePause(name);
    else if ((queued > 0 && state != AL_PLAYING && state != AL_PAUSED) || (stream.pMovie && state == AL_PAUSED))
        alSourcePlay(name);
    // GetMovieStreamTime works from this count.
    stream.iQueued = queued;
}

void AudioBackend_OpenAL::Update(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    // AL expects the forward vector first, then up.
    const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    for (ALStream* stream : aStreams)
        if (stream && stream->iSource >= 0)
            UpdateStream(*stream);
    if (eOutput == ActiveOutput::kSilent)
        AdvanceSilentOutput();
}
}
