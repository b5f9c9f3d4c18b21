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
// Whether the device is still initialised is read under the lock: `Shutdown` clears it there.
bool SNDDevice::OpenConverterStream(SNDPCMBlock* block)
{
    if (!SettleOpening())
        return false;
    MutexLock lock(oMutex);
    return bInitialized && !bSuspended && pActiveBackend && pActiveBackend->OpenConverterStream(block);
}

void SNDDevice::CloseConverterStream(SNDPCMBlock* block)
{
    if (!SettleOpening())
        return;
    MutexLock lock(oMutex);
    if (bInitialized && !bSuspended && pActiveBackend)
        pActiveBackend->CloseConverterStream(block);
}
}
