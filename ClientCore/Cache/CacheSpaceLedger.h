#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

namespace Quorin::ClientCore
{
// The bytes that every player caching into one folder holds, kept in a small file beside that folder
// and mapped into each player's memory: a claim is one atomic change of that shared word, so that
// players sharing a data folder keep the cache size together at the cost of a claim of their own.
// Opening and closing are the caller's to keep apart from updates.
class CacheSpaceLedger
{
public:
    CacheSpaceLedger() = default;
    ~CacheSpaceLedger() { Close(); }
    CacheSpaceLedger(const CacheSpaceLedger&) = delete;
    CacheSpaceLedger& operator=(const CacheSpaceLedger&) = delete;

    // The ledger of `folder` (ending with "/"), made when missing; false, with a line, when it cannot
    // be opened, and the count then stays the caller's own.
    bool Open(const EngineCore::String& folder);
    void Close();
    bool IsOpen() const { return pCount != nullptr; }

    // The bytes held now, in `value`; false when no ledger is open.
    bool Read(uint64& value) const
    {
        if (!pCount)
            return false;
        value = std::atomic_ref<uint64>(*pCount).load(std::memory_order_acquire);
        return true;
    }
    // `change` gets the bytes held now and may change them, answering whether to keep the change; it
    // runs again when another player changed the count meanwhile. `value` is the count left. False
    // when no ledger is open.
    template <class Change>
    bool Update(uint64& value, Change&& change)
    {
        if (!pCount)
            return false;
        std::atomic_ref<uint64> count(*pCount);
        uint64 current = count.load(std::memory_order_acquire);
        for (uint64 next = current;; next = current)
        {
            if (!change(next))
            {
                value = current;
                return true;
            }
            if (count.compare_exchange_weak(current, next, std::memory_order_acq_rel))
            {
                value = next;
                return true;
            }
        }
    }

private:
    uint64* pCount = nullptr;
    EngineCore::String sFolder;
};
}
