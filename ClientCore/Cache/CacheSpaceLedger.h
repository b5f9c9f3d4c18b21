#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The bytes that every player caching into one folder holds, kept in a small file beside that folder:
// a claim reads, changes and writes that count under the file's lock, so that players sharing a data
// folder keep the cache size together. The count is only ever read and written through the file, never
// mapped: a file that another program shrinks or fills with anything reads as a count lost, never as a
// fault. Opening and closing are the caller's to keep apart from updates.
class CacheSpaceLedger
{
public:
    CacheSpaceLedger() = default;
    ~CacheSpaceLedger() { Close(); }
    CacheSpaceLedger(const CacheSpaceLedger&) = delete;
    CacheSpaceLedger& operator=(const CacheSpaceLedger&) = delete;

    // The ledger of `folder` (ending with "/"), made when missing; false, with a line, when it cannot
    // be opened.
    bool Open(const EngineCore::String& folder);
    void Close();
    bool IsOpen() const { return iFile >= 0; }

    // The bytes held now, in `value`; false when no ledger is open or the count is lost (the file was
    // cut short), `value` then unchanged.
    bool Read(uint64& value) const;
    // `change` gets the bytes held now and may change them, answering whether to keep the change. A
    // lost count is taken again from `recount` first, with a line, and written back. `value` is the
    // count left. False when no ledger is open or the count cannot be read or written.
    template <class Change, class Recount>
    bool Update(uint64& value, Change&& change, Recount&& recount)
    {
        if (!Lock(true))
            return false;
        uint64 current = 0;
        bool written = ReadCount(current);
        if (!written)
        {
            current = recount();
            written = WriteCount(current);
            ReportLost(current);
        }
        uint64 next = current;
        if (written && change(next) && next != current)
            written = WriteCount(next);
        Unlock();
        if (written)
            value = next;
        return written;
    }

private:
    bool Lock(bool exclusive) const;
    void Unlock() const;
    bool ReadCount(uint64& value) const;
    bool WriteCount(uint64 value);
    void ReportLost(uint64 value) const;

    int iFile = -1;
    EngineCore::String sPath;
    EngineCore::String sFolder;
};
}
