#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

#include <AL/al.h>

namespace Quorin::EngineCore
{
bool AudioBackend_OpenAL::OpenConverterStream(SNDPCMBlock* block)
{
    if (!block)
        return false;
    uint32 slot = 0;
    while (slot < kStreamSlots && aStreams[slot])
        ++slot;
    if (slot == kStreamSlots || slot >= iSourceCount)
        return false;
    ALStream* stream = new (QUORIN_HERE) ALStream();
    if (!stream)
        return false;
    alGetError();
    alGenBuffers(ALsizei(kStreamBuffers), stream->aALBuffers);
    if (alGetError() != AL_NO_ERROR)
    {
        delete stream;
        return false;
    }
    StopChannel(slot);
    stream->pBlock = block;
    stream->iSource = int32(slot);
    aStreams[slot] = stream;
    aSources[slot].pStream = stream;
    const uint32 name = aSources[slot].iName;
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, 1.0f);
    alSourcef(name, AL_PITCH, 1.0f);
    // Paused until `Update` has queued the first buffer.
    alSourcePlay(name);
    alSourcePause(name);
    return true;
}

void AudioBackend_OpenAL::CloseConverterStream(SNDPCMBlock* block)
{
    for (uint32 slot = 0; slot < kStreamSlots; ++slot)
        if (block && aStreams[slot] && aStreams[slot]->pBlock == block)
            StreamClose(slot + 1);
}

bool AudioBackend_OpenAL::FillBlockBuffer(ALStream& stream, uint32 buffer)
{
    SNDPCMBlock& block = *stream.pBlock;
    MutexLock lock(block.oMutex);
    const uint32 frame = uint32(block.iChannelCount) * 2;
    const uint32 size = block.oBuffer.GetDataSize();
    if (size == 0 || block.iChannelCount == 0 || block.iChannelCount > 2 || block.iSampleRate == 0)
        return false;
    // A whole number of frames goes; an odd byte left by the producer waits for its partner.
    const uint32 bytes = size - size % frame;
    if (bytes == 0)
        return false;
    alBufferData(stream.aALBuffers[buffer], block.iChannelCount == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block.oBuffer.GetData(), ALsizei(bytes),
                 ALsizei(block.iSampleRate));
    block.oBuffer.RemoveLeft(bytes);
    stream.aBufferSizes[buffer] = bytes;
    return true;
}
}
