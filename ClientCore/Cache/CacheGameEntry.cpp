/*
 * Keeps a game's entries in a hash table by key: Find lends a pointer, Take hands the entry over,
 * and RemoveAll deletes those still held.
 */
#include "ClientCore/Cache/CacheGameEntry.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

CacheFileEntry* CacheGameEntry::Find(const String& key) const
{
    uint32 index = 0;
    return aEntries.SearchIndex(key, index) ? aEntries.GetAt(index) : nullptr;
}

bool CacheGameEntry::Add(const String& key, CacheFileEntry* entry) { return aEntries.Add(key, entry); }

CacheFileEntry* CacheGameEntry::Take(const String& key)
{
    uint32 index = 0;
    if (!aEntries.SearchIndex(key, index))
        return nullptr;
    CacheFileEntry* entry = aEntries.GetAt(index);
    aEntries.RemoveAt(index);
    return entry;
}

void CacheGameEntry::RemoveAll()
{
    // The table holds bare pointers, so the entries are deleted before its slots are cleared.
    for (uint32 i = 0; i < aEntries.GetCount(); ++i)
        Memory::Delete(aEntries.GetAt(i), kMemoryTagCache);
    aEntries.RemoveAll();
}
}
