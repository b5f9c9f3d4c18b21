#pragma once

#include "ClientCore/Cache/CacheSpaceLedger.h"
#include "ClientCore/Cache/CacheWarnings.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

namespace Quorin::ClientCore
{
// The room the cache takes: the bytes its folder holds (stored files, downloads as they arrive, and
// what earlier runs left) and the game's memory files, against the cache size. Every byte claims its
// room before it is kept; a claim that would pass the size is refused. Once counted from a folder, the
// count is the one every player on that folder shares, other processes included; when it cannot be
// shared, the player keeps the count alone, counting the folder again at most once a second as it
// claims, so that players on one folder still see each other's files. Counts never wrap. Any thread.
class CacheSpace
{
public:
    static constexpr uint64 kDefaultSize = 100ull << 20;
    // How often a player that keeps the count alone counts the folder again, and a player that shares
    // it looks whether its count file is still the folder's, on the engine clock.
    static constexpr uint64 kRecountMicroseconds = 1000000;

    // Whose claim a refusal line names.
    enum class Claimant
    {
        kStore,
        kDownload,
    };

    // 0 keeps the default.
    void SetSize(uint64 bytes) { iSize.store(bytes ? bytes : kDefaultSize, std::memory_order_release); }
    uint64 GetSize() const { return iSize.load(std::memory_order_acquire); }
    // What every player on the folder holds now.
    uint64 GetUsed() const;
    // `bytes` take the place of `old` counted ones; false, changing nothing, when the room in use would
    // pass the size. `wouldUse` is the room in use with the change made.
    // Refused too while another program holds the shared count past the wait for it.
    bool Replace(uint64 old, uint64 bytes, uint64& wouldUse) { return Change(old, bytes, wouldUse) == Room::kFits; }
    // `Replace`, with the line that says why `claimant`'s claim for `name` is refused (a burst of them
    // is said once, then counted).
    bool Claim(uint64 old, uint64 bytes, Claimant claimant, const char* name);
    void Release(uint64 bytes);
    // Of the bytes claimed, `bytes` in place of `old` are held off the folder (memory files): a count
    // of the folder alone leaves them out.
    void Hold(uint64 old, uint64 bytes);
    // The room in use becomes what `folder` (ending with "/") holds now, the sizes of its files, and
    // the `held` bytes of memory files; the other players' memory files count again as they claim.
    void Recount(const EngineCore::String& folder, uint64 held = 0);

private:
    enum class Room
    {
        kFits,
        kFull,
        kHeld,
    };

    Room Change(uint64 old, uint64 bytes, uint64& wouldUse);
    // Under the lock, once a second at most: without a shared count, the player's own is taken from the
    // folder again; a count file put in place of the one it shares is joined afresh.
    void CountAgainWhenDue();
    // Under the lock: the room in use becomes `counted`, in the count file of `sFolder` when it opens.
    void Start(uint64 counted);
    // The sizes of the files `folder` holds now.
    static uint64 CountFolder(const EngineCore::String& folder);

    // The count is shared once a ledger is open; the lock keeps claims off a ledger being swapped.
    // Before the ledger, which says its own through them.
    CacheWarnings oWarnings;
    mutable EngineCore::Mutex oLock;
    mutable CacheSpaceLedger oLedger{oWarnings};
    EngineCore::String sFolder;
    std::atomic<uint64> iUsed{0};
    // What this player freed while another program held the shared count: taken off it at the next turn.
    uint64 iOwed = 0;
    // This player's memory files, and when it last counted the folder (engine clock).
    uint64 iHeld = 0;
    uint64 iCountTime = 0;
    std::atomic<uint64> iSize{kDefaultSize};
};
}
