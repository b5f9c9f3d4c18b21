#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Interleaved signed 16-bit PCM that one thread produces and the back end plays as a stream: the back
// end takes the whole content under the mutex and empties it.
struct SNDPCMBlock
{
    Buffer oBuffer;
    uint16 iSampleRate = 0;
    uint8 iChannelCount = 0;
    Mutex oMutex;
};
}
