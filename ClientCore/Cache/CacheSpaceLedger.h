#pragma once

#include "ClientCore/Cache/CacheWarnings.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <chrono>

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
    // A count past this reads as lost: no disk the cache sits on holds a petabyte.
    static constexpr uint64 kMaxCount = 1ull << 50;
    // The longest a claim waits for another player's turn at the file, so that a program holding its
    // lock holds no frame: the wait then ends without the claim, and for `kNoWaitMilliseconds` after
    // it the claims only try the lock once. A program that holds the lock, or takes it back as soon as
    // it is free, costs a player at most one wait in that time.
    static constexpr int kLockWaitMilliseconds = 100;
    static constexpr int kNoWaitMilliseconds = 1000;

    enum class Result
    {
        kDone,
        // No ledger is open, or the file cannot be locked, read or written: the count is the caller's own.
        kNoLedger,
        // Another program held the lock past the wait.
        kHeld,
    };

    // A count found lost is said through `warnings`: a program that cuts the file at every turn would
    // have it said at every store.
    explicit CacheSpaceLedger(CacheWarnings& warnings) : rWarnings(warnings) {}
    ~CacheSpaceLedger() { Close(); }
    CacheSpaceLedger(const CacheSpaceLedger&) = delete;
    CacheSpaceLedger& operator=(const CacheSpaceLedger&) = delete;

    // The ledger of `folder` (ending with "/"), made when missing; false, with a line, when it cannot
    // be opened or is not a file of its own (a folder, a link of either kind, a pipe).
    bool Open(const EngineCore::String& folder);
    void Close();
    bool IsOpen() const { return iFile >= 0; }
    // True while the path still names the open file: another program may put anything in its place,
    // which the players that start later open.
    bool IsInPlace() const;
    const EngineCore::String& GetPath() const { return sPath; }

    // The bytes held now, in `value`, left unchanged unless done (a count lost too leaves it).
    Result Read(uint64& value);
    // `change` gets the bytes held now and may change them, answering whether to keep the change. A
    // lost count (the file cut short, or a count past `kMaxCount`) is taken again from `recount`
    // first, with a line, and written back. `value` is the count left, when done. A file that cannot
    // be locked or written is closed, with a line: the caller's count goes on alone.
    template <class Change, class Recount>
    Result Update(uint64& value, Change&& change, Recount&& recount)
    {
        const Result locked = Lock(true);
        if (locked != Result::kDone)
            return locked;
        uint64 current = 0;
        bool written = ReadCount(current);
        if (!written)
        {
            const uint64 found = current;
            current = recount();
            written = WriteCount(current);
            ReportLost(found, current);
        }
        uint64 next = current;
        if (written && change(next) && next != current)
            written = WriteCount(next);
        Unlock();
        if (!written)
            return GiveUp();
        value = next;
        return Result::kDone;
    }

private:
    Result Lock(bool exclusive);
    void Unlock() const;
    // False when the count is lost: `value` is then what the file held past the bound, or 0 when cut short.
    bool ReadCount(uint64& value) const;
    bool WriteCount(uint64 value);
    void ReportLost(uint64 found, uint64 value) const;
    Result GiveUp();

    CacheWarnings& rWarnings;
    int iFile = -1;
    // Until then, after a wait for the lock that ran out, tries do not wait.
    std::chrono::steady_clock::time_point tNoWaitUntil;
    EngineCore::String sPath;
    EngineCore::String sFolder;
};
}
