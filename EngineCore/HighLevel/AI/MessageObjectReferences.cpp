#include "EngineCore/HighLevel/AI/MessageObjectReferences.h"

namespace Quorin::EngineCore
{
uint32 MessageObjectReferences::AcquireArgument(uint32 sceneID, uint32 objectID)
{
    if (!objectID)
        return 0;
    const uint64 key = Key(sceneID, objectID);
    Pending* pending = oPending.Get(key);
    if (!pending)
    {
        if (!oPending.AddEmpty(key))
            return 0;
        pending = oPending.Get(key);
    }
    if (pending->iEntry)
    {
        ++aEntries[pending->iEntry - 1].iReferences;
        return pending->iEntry;
    }
    uint32 index = 0;
    if (aFreeEntries.GetCount())
    {
        index = aFreeEntries.GetLast();
        aFreeEntries.RemoveLast();
    }
    else
    {
        index = aEntries.Add(Entry());
        if (index == kNotFound)
        {
            DropIfIdle(key);
            return 0;
        }
    }
    aEntries[index] = Entry{sceneID, objectID, 1};
    pending->iEntry = index + 1;
    return pending->iEntry;
}

void MessageObjectReferences::ReleaseArgument(uint32 handle)
{
    if (!handle || handle > aEntries.GetCount() || !aEntries[handle - 1].iReferences)
        return;
    Entry& entry = aEntries[handle - 1];
    if (--entry.iReferences)
        return;
    if (entry.iObjectID)
    {
        const uint64 key = Key(entry.iSceneID, entry.iObjectID);
        if (Pending* pending = oPending.Get(key); pending && pending->iEntry == handle)
        {
            pending->iEntry = 0;
            DropIfIdle(key);
        }
    }
    entry = Entry();
    // Should the free list not grow, the slot merely stays unused.
    aFreeEntries.Add(handle - 1);
}

void MessageObjectReferences::ResolveArgument(uint32 handle, uint32& sceneID, uint32& objectID) const
{
    sceneID = objectID = 0;
    if (!handle || handle > aEntries.GetCount() || !aEntries[handle - 1].iReferences)
        return;
    sceneID = aEntries[handle - 1].iSceneID;
    objectID = aEntries[handle - 1].iObjectID;
}

bool MessageObjectReferences::AddTarget(uint32 sceneID, uint32 objectID)
{
    // Object ID 0 names nobody: such messages are never delivered, and emptied targets read so.
    if (!objectID)
        return false;
    const uint64 key = Key(sceneID, objectID);
    Pending* pending = oPending.Get(key);
    if (!pending && oPending.AddEmpty(key))
        pending = oPending.Get(key);
    if (!pending)
        return false;
    ++pending->iQueued;
    const bool stale = pending->iStale != 0;
    pending->iStale = 0;
    return stale;
}

bool MessageObjectReferences::TakeTarget(uint32 sceneID, uint32 objectID)
{
    if (!objectID)
        return false;
    const uint64 key = Key(sceneID, objectID);
    Pending* pending = oPending.Get(key);
    if (!pending)
        return false;
    const bool stale = pending->iStale != 0;
    if (stale)
        --pending->iStale;
    else if (pending->iQueued)
        --pending->iQueued;
    DropIfIdle(key);
    return stale;
}

void MessageObjectReferences::ForgetObject(uint32 sceneID, uint32 objectID)
{
    const uint64 key = Key(sceneID, objectID);
    Pending* pending = oPending.Get(key);
    if (!pending)
        return;
    pending->iStale += pending->iQueued;
    pending->iQueued = 0;
    if (pending->iEntry)
    {
        // Pending arguments keep the emptied entry; a new object of the same IDs gets a new one.
        Entry& entry = aEntries[pending->iEntry - 1];
        entry.iSceneID = entry.iObjectID = 0;
        pending->iEntry = 0;
    }
    DropIfIdle(key);
}

void MessageObjectReferences::DropIfIdle(uint64 key)
{
    const Pending* pending = oPending.Get(key);
    if (pending && !pending->iQueued && !pending->iStale && !pending->iEntry)
        oPending.Remove(key);
}

void MessageObjectReferences::Clear()
{
    oPending.RemoveAll(false);
    aEntries.RemoveAll(false);
    aFreeEntries.RemoveAll(false);
}
}
