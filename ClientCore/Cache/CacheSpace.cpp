/*
 * Turns claims and releases into changes of one byte count: Change works out the new total,
 * accepts or refuses it, and puts it through the shared ledger, with iUsed as this player's own
 * copy. While another program holds the ledger, freed bytes gather in iOwed and come off the
 * shared count at a later turn. Recount must name the folder before a ledger can open; later
 * claims recheck it through CountAgainWhenDue. oLock covers the ledger, the folder name, iOwed and
 * iHeld.
 */
#include "ClientCore/Cache/CacheSpace.h"

#include "ClientCore/Cache/CacheClock.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <cstdio>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
using Result = CacheSpaceLedger::Result;
using Cause = CacheWarnings::Cause;

// The start of each claimant's refusal lines ("%s" stands for the name) and their causes.
struct ClaimantLines
{
    const char* sRefused;
    Cause eLocked;
    Cause eFull;
};
// Indexed by the value of Claimant, so the rows must keep the enum's order.
constexpr ClaimantLines kClaimantLines[] = {
    {"refused to store '%s'", Cause::kStoreLocked, Cause::kStoreFull},
    {"download of '%s' refused", Cause::kDownloadLocked, Cause::kDownloadFull},
};

// A count another program wrote may be anything: sums stop at the top, differences at zero.
uint64 Sum(uint64 a, uint64 b)
{
    uint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? ~uint64(0) : sum;
}
uint64 Less(uint64 a, uint64 b) { return a > b ? a - b : 0; }
// The old bytes go first: with 100 used, 50 in place of 30 gives 120; if old were 130, the
// difference stops at 0 and the result is 50.
uint64 Replaced(uint64 used, uint64 old, uint64 bytes) { return Sum(Less(used, old), bytes); }
}

// Names are appended directly, so `folder` must end with "/". A file whose size cannot be read
// adds nothing.
uint64 CacheSpace::CountFolder(const String& folder)
{
    Array<String> names;
    String pattern(folder);
    pattern += "*";
    FileUtils::ListFiles(pattern, names);
    uint64 used = 0;
    for (const String& name : names)
    {
        String path(folder);
        path += name;
        uint64 size = 0;
        if (FileUtils::GetFileSizeByPath(path, size))
            used = Sum(used, size);
    }
    return used;
}

uint64 CacheSpace::GetUsed() const
{
    MutexLock lock(oLock);
    uint64 used = iUsed.load(std::memory_order_acquire);
    // The shared count still includes what is owed; iUsed dropped when the debt was recorded, so
    // it is returned as it is.
    return oLedger.Read(used) == Result::kDone ? Less(used, iOwed) : used;
}

CacheSpace::Room CacheSpace::Change(uint64 old, uint64 bytes, uint64& wouldUse)
{
    MutexLock lock(oLock);
    bool fits = false;
    uint64 owed = iOwed;
    const auto change = [&](uint64& used) {
        const uint64 kept = Less(used, owed);
        wouldUse = Replaced(kept, old, bytes);
        // A change that does not grow passes even above the size: at size 100 with 150 used, 20 in
        // place of 50 leaves 120 and is accepted.
        fits = bytes <= old || wouldUse <= GetSize();
        // A refusal still writes the count less the debt, which is why iOwed can be cleared below
        // either way.
        used = fits ? wouldUse : kept;
        return true;
    };
    CountAgainWhenDue();
    uint64 used = iUsed.load(std::memory_order_acquire);
    switch (oLedger.Update(used, change, [this] { return CountFolder(sFolder); }))
    {
    case Result::kDone:
        break;
    case Result::kNoLedger:
        // No shared count: this player's own, from the folder as last counted.
        owed = 0;
        // iUsed already lost the owed bytes, so with `owed` left standing they would be subtracted
        // twice.
        change(used);
        break;
    case Result::kHeld:
        // Nothing grows while another program holds the count; what shrinks is owed to it.
        wouldUse = Replaced(used, old, bytes);
        if (bytes > old)
            return Room::kHeld;
        iOwed = Sum(iOwed, old - bytes);
        iUsed.store(wouldUse, std::memory_order_release);
        return Room::kFits;
    }
    iOwed = 0;
    iUsed.store(used, std::memory_order_release);
    return fits ? Room::kFits : Room::kFull;
}

bool CacheSpace::Claim(uint64 old, uint64 bytes, Claimant claimant, const char* name)
{
    uint64 wouldUse = 0;
    const Room room = Change(old, bytes, wouldUse);
    if (room == Room::kFits)
    {
        oWarnings.Settle();
        return true;
    }
    const ClaimantLines& lines = kClaimantLines[size_t(claimant)];
    char what[512];
    std::snprintf(what, sizeof what, lines.sRefused, name);
    if (room == Room::kHeld)
    {
        String path;
        {
            // Another thread's claim may close and reopen the ledger, so its path is read under
            // the lock.
            MutexLock lock(oLock);
            path = oLedger.GetPath();
        }
        oWarnings.Warn(lines.eLocked, "Cache : %s : '%s' stayed locked by another program past the %d ms a store waits for it", what,
                         path.GetBuffer(), CacheSpaceLedger::kLockWaitMilliseconds);
    }
    else
        oWarnings.Warn(lines.eFull, "Cache : %s : the cache would hold %llu bytes, past its size of %llu bytes", what,
                         static_cast<unsigned long long>(wouldUse), static_cast<unsigned long long>(GetSize()));
    return false;
}

void CacheSpace::Release(uint64 bytes)
{
    uint64 wouldUse = 0;
    Change(bytes, 0, wouldUse);
}

// Leaves the room in use alone: the bytes must be claimed separately, and iHeld only adds them
// back when the folder is counted.
void CacheSpace::Hold(uint64 old, uint64 bytes)
{
    MutexLock lock(oLock);
    iHeld = Replaced(iHeld, old, bytes);
}

void CacheSpace::Recount(const String& folder, uint64 held)
{
    const uint64 counted = Sum(CountFolder(folder), held);
    MutexLock lock(oLock);
    sFolder = folder;
    iHeld = held;
    Start(counted);
}

void CacheSpace::CountAgainWhenDue()
{
    // Never at each store, which would walk the folder at every one.
    const uint64 now = Timer::GetClockMicroseconds();
    if (sFolder.IsEmpty() || !CacheClock::HasPassed(iCountTime, now, kRecountMicroseconds))
        return;
    iCountTime = now;
    if (!oLedger.IsOpen())
    {
        iUsed.store(Sum(CountFolder(sFolder), iHeld), std::memory_order_release);
        return;
    }
    if (oLedger.IsInPlace())
        return;
    // The players that open the count file from now on open the one in its place: this one joins them.
    const uint64 counted = Sum(CountFolder(sFolder), iHeld);
    Log::WarningF(LogCategory::kEnvironment, "Cache : '%s' is no longer the count file this player opened : counted again from the folder (%llu bytes)",
                  oLedger.GetPath().GetBuffer(), static_cast<unsigned long long>(counted));
    // Open returns early for a folder it already has open, so without this the player would stay
    // on the replaced file.
    oLedger.Close();
    Start(counted);
}

void CacheSpace::Start(uint64 counted)
{
    iCountTime = Timer::GetClockMicroseconds();
    oLedger.Open(sFolder);
    const auto set = [counted](uint64& value) {
        value = counted;
        return true;
    };
    uint64 used = counted;
    // A fresh count already lacks the freed files, so the debt ends once it is written; if the
    // ledger is held, the old shared count stands and the debt stays.
    if (oLedger.Update(used, set, [counted] { return counted; }) != Result::kHeld)
        iOwed = 0;
    iUsed.store(used, std::memory_order_release);
}
}
