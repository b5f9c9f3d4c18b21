#pragma once

#include "ClientCore/Cache/CacheFileEntry.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::ClientCore
{
// The current game's place in the cache: keyed by the game's URL, it owns every entry of the game
// by key.
class CacheGameEntry : public CacheFileEntry
{
public:
    CacheGameEntry() = default;
    ~CacheGameEntry() { RemoveAll(); }

    uint32 GetEntryCount() const { return aEntries.GetCount(); }
    CacheFileEntry* GetEntryAt(uint32 index) const { return aEntries.GetAt(index); }
    CacheFileEntry* Find(const EngineCore::String& key) const;
    // Takes the entry; false (the entry is the caller's still) when the table cannot grow.
    bool Add(const EngineCore::String& key, CacheFileEntry* entry);
    // The entry of `key` leaves the table, the caller's now; null when there is none.
    CacheFileEntry* Take(const EngineCore::String& key);
    void RemoveAll();

private:
    EngineCore::StringHashTable<CacheFileEntry*> aEntries;
};
}
