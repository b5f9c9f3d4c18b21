// The sound device's output opened ahead on a thread of its own, and the settling that waits for it.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_AudioBackend.h"

namespace Quorin::EngineCore
{
bool SNDDevice::StartInit()
{
    if (!pActiveBackend || eOpening.load(std::memory_order_acquire) != kOpeningNone || bInitialized)
        return false;
    if (pthread_create(&oOpeningThread, nullptr, &SNDDevice::PrepareBackend, pActiveBackend) != 0)
        return false;
    eOpening.store(kOpeningStarted, std::memory_order_release);
    return true;
}

void* SNDDevice::PrepareBackend(void* backend)
{
    static_cast<AudioBackend*>(backend)->PrepareInit();
    return nullptr;
}

bool SNDDevice::ClaimStartedOpening()
{
    uint8 started = kOpeningStarted;
    return eOpening.compare_exchange_strong(started, kOpeningClaimed, std::memory_order_acq_rel);
}

bool SNDDevice::SettleOpening() const
{
    const uint8 opening = eOpening.load(std::memory_order_acquire);
    // Started and not yet claimed: nothing is initialised, and the flag belongs to whoever settles.
    if (opening == kOpeningStarted)
        return false;
    // A const call settles too: it would have found the device initialised by then.
    if (opening == kOpeningClaimed)
        const_cast<SNDDevice*>(this)->SettleClaimedOpening();
    return true;
}

bool SNDDevice::Settle() const { return SettleOpening() && bInitialized; }

void SNDDevice::SettleClaimedOpening()
{
    MutexLock lock(oOpeningMutex);
    // Another thread may have settled it meanwhile.
    if (eOpening.load(std::memory_order_relaxed) != kOpeningClaimed)
        return;
    pthread_join(oOpeningThread, nullptr);
    bInitialized = pActiveBackend->Init(oCapabilities);
    if (bInitialized)
        ApplyDeferred(oDeferred);
    oDeferred = Deferred();
    // Last: a thread that finds the open settled finds everything it did.
    eOpening.store(kOpeningNone, std::memory_order_release);
}
}
