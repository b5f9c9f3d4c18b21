/*
 * Feeds sound that a producer leaves in a shared PCM block into an OpenAL stream. Opening ties the
 * block to a fed stream, and each refill then moves the waiting bytes into an AL buffer under the
 * block's mutex.
 */
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

#include <AL/al.h>

namespace Quorin::EngineCore
{
bool AudioBackend_OpenAL::OpenConverterStream(SNDPCMBlock* block)
{
    if (!block)
        return false;
    ALStream* stream = OpenFedStream();
    if (stream)
        stream->pBlock = block;
    return stream;
}

void AudioBackend_OpenAL::CloseConverterStream(SNDPCMBlock* block)
{
    // A file stream has neither movie nor block, so a null block would match one in the search.
    if (block)
        CloseFedStream(nullptr, block);
}

bool AudioBackend_OpenAL::FillBlockBuffer(ALStream& stream, uint32 buffer)
{
    SNDPCMBlock& block = *stream.pBlock;
    MutexLock lock(block.oMutex);
    const uint32 frame = uint32(block.iChannelCount) * 2;
    const uint32 size = block.oBuffer.GetDataSize();
    // Tested before the remainder below, where a frame of 0 would be a division by zero.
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
