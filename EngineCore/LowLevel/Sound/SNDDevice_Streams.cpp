#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_AudioBackend.h"

namespace Quorin::EngineCore
{
bool SNDDevice::RegisterStream(SNDStream* stream)
{
    pConverter->RegisterStream(stream);
    return true;
}

void SNDDevice::UnregisterStream(SNDStream* stream) { pConverter->UnregisterStream(stream); }

// Settled before the lock: settling hands the kept listener to the back end under it.
bool SNDDevice::OpenConverterStream(SNDPCMBlock* block)
{
    Settle();
    MutexLock lock(oMutex);
    return IsReady() && pActiveBackend->OpenConverterStream(block);
}

void SNDDevice::CloseConverterStream(SNDPCMBlock* block)
{
    Settle();
    MutexLock lock(oMutex);
    if (IsReady())
        pActiveBackend->CloseConverterStream(block);
}
}
