/*
 * Keeps object arguments in slots reached through handles and tells whether the object behind one
 * is still there. Marking an object gone changes no slot; the lookup checks the slot's IDs against
 * the gone set. Settling writes that outcome into the slots, so the IDs can leave the set.
 */
#include "EngineCore/HighLevel/AI/MessageObjectReferences.h"

namespace Quorin::EngineCore
{
uint32 MessageObjectReferences::AcquireArgument(uint32 sceneID, uint32 objectID)
{
    if (!objectID)
        return 0;
    uint32 index = 0;
    if (aFreeEntries.GetCount())
    {
        index = aFreeEntries.GetLast();
        aFreeEntries.RemoveLast();
    }
    else if ((index = aEntries.Add(Entry())) == kNotFound)
        return 0;
    aEntries[index] = Entry{sceneID, objectID, true};
    ++iLiveArguments;
    // Slot 0 gives handle 1, which leaves 0 free to mean no object.
    return index + 1;
}

void MessageObjectReferences::ReleaseArgument(uint32 handle)
{
    // Without the live test, releasing a slot twice would list it as free twice, and two arguments
    // would share it.
    if (!handle || handle > aEntries.GetCount() || !aEntries[handle - 1].bLive)
        return;
    aEntries[handle - 1] = Entry();
    --iLiveArguments;
    // Should the free list not grow, the slot merely stays unused.
    aFreeEntries.Add(handle - 1);
}

void MessageObjectReferences::ResolveArgument(uint32 handle, uint32& sceneID, uint32& objectID) const
{
    sceneID = objectID = 0;
    if (!handle || handle > aEntries.GetCount() || !aEntries[handle - 1].bLive)
        return;
    const Entry& entry = aEntries[handle - 1];
    if (IsGone(entry.iSceneID, entry.iObjectID))
        return;
    sceneID = entry.iSceneID;
    objectID = entry.iObjectID;
}

void MessageObjectReferences::MarkGone(uint32 sceneID, uint32 objectID)
{
    const uint64 key = Key(sceneID, objectID);
    if (!oGone.Contains(key))
        oGone.Add(key, 0);
}

template <typename Gone>
void MessageObjectReferences::EmptyArguments(const Gone& gone)
{
    // An emptied slot stays live: its handle resolves to 0 and 0 but must still be released.
    for (uint32 i = 0; iLiveArguments && i < aEntries.GetCount(); ++i)
        if (Entry& entry = aEntries[i]; entry.bLive && entry.iObjectID && gone(Key(entry.iSceneID, entry.iObjectID)))
            entry.iSceneID = entry.iObjectID = 0;
}

void MessageObjectReferences::Settle(uint32 sceneID, uint32 objectID)
{
    const uint64 key = Key(sceneID, objectID);
    // Must precede the removal, or old handles would resolve to the new object.
    EmptyArguments([key](uint64 named) { return named == key; });
    oGone.Remove(key);
}

void MessageObjectReferences::SettleAll()
{
    EmptyArguments([this](uint64 named) { return oGone.Contains(named); });
    // Walks down so that a removal leaves the indexes still to visit valid.
    for (uint32 i = oGone.GetCount(); i-- > 0;)
        if (!oParked.Contains(oGone.GetKeyAt(i)))
            oGone.RemoveAt(i);
}

void MessageObjectReferences::Park(uint32 sceneID, uint32 objectID)
{
    const uint64 key = Key(sceneID, objectID);
    if (uint32* count = oParked.Get(key))
        ++*count;
    else
        oParked.Add(key, 1);
}

void MessageObjectReferences::Unpark(uint32 sceneID, uint32 objectID)
{
    const uint64 key = Key(sceneID, objectID);
    // The key goes at zero because `IsParked` tests presence, not the count: two parks need two
    // unparks.
    if (uint32* count = oParked.Get(key); count && --*count == 0)
        oParked.Remove(key);
}
}
