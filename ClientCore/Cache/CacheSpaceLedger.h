#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The bytes that every player caching into one folder holds, kept in a small file beside that folder
// which they take turns on under an advisory lock: each player's claims go through it, so that
// players sharing a data folder keep the cache size together. Callers serialise their own threads.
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
    bool IsOpen() const { return iFile >= 0; }

    // Under the lock: `change` gets the bytes held now and may change them, answering whether to keep
    // the change. `value` is the count left in the ledger. False when no ledger is open.
    template <class Change>
    bool Update(uint64& value, Change&& change)
    {
        if (!Lock())
            return false;
        value = Read();
        if (change(value))
            Write(value);
        Unlock();
        return true;
    }

private:
    bool Lock();
    void Unlock();
    uint64 Read() const;
    void Write(uint64 value);

    int iFile = -1;
    EngineCore::String sFolder;
};
}
