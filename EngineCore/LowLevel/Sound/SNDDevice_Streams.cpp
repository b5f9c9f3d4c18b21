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

// Settled before the lock and never under it: settling hands the kept listener to the back end under
// the lock, and an open claimed between two settles would be settled by a thread already holding it.
bool SNDDevice::OpenConverterStream(SNDPCMBlock* block)
{
    if (!Settle())
        return false;
    MutexLock lock(oMutex);
    return !bSuspended && pActiveBackend && pActiveBackend->OpenConverterStream(block);
}

void SNDDevice::CloseConverterStream(SNDPCMBlock* block)
{
    if (!Settle())
        return;
    MutexLock lock(oMutex);
    if (!bSuspended && pActiveBackend)
        pActiveBackend->CloseConverterStream(block);
}
}
