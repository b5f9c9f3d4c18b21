#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"

namespace Quorin::EngineCore
{
// What the pending messages of a queue know of objects, by scene ID and object ID: how many of them
// target each object, and the 4-byte handles that object arguments carry in their records. An object
// that goes away empties its handle at once and turns its pending count into a count of stale
// messages, which delivery recognises one by one: going away costs no walk over the queues.
class MessageObjectReferences
{
public:
    struct KeyOrder
    {
        static int Compare(uint64 a, uint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
    };

    MessageObjectReferences() = default;
    MessageObjectReferences(const MessageObjectReferences&) = delete;
    MessageObjectReferences& operator=(const MessageObjectReferences&) = delete;

    // A handle naming the object, shared by every pending argument naming it; 0 when none can be made.
    uint32 AcquireArgument(uint32 sceneID, uint32 objectID);
    void ReleaseArgument(uint32 handle);
    // The IDs a handle names; 0 and 0 for an unknown handle or an object that went away.
    void ResolveArgument(uint32 handle, uint32& sceneID, uint32& objectID) const;

    // True when messages to an earlier object of the same IDs still wait: the caller empties their
    // targets before it queues the new one, as they would be taken for its messages. They no longer
    // count as stale.
    bool AddTarget(uint32 sceneID, uint32 objectID);
    // A pending message to the object leaves the queues; true when it was sent to an object that has
    // gone since (a new object of the same IDs had no message queued in between).
    bool TakeTarget(uint32 sceneID, uint32 objectID);

    void ForgetObject(uint32 sceneID, uint32 objectID);
    void Clear();

private:
    struct Entry
    {
        uint32 iSceneID = 0;
        uint32 iObjectID = 0;
        uint32 iReferences = 0;
    };
    struct Pending
    {
        uint32 iQueued = 0;
        // Messages queued for an object of these IDs that went away; never both counts at once.
        uint32 iStale = 0;
        // Index + 1 of the entry of the object's live handle, 0 for none.
        uint32 iEntry = 0;
    };
    using PendingTable = HashTable<uint64, Pending, kMemoryTagMessages, KeyOrder>;

    static uint64 Key(uint32 sceneID, uint32 objectID) { return uint64(sceneID) << 32 | objectID; }
    void DropIfIdle(uint64 key);

    PendingTable oPending;
    Array<Entry, kMemoryTagMessages> aEntries;
    Array<uint32, kMemoryTagMessages> aFreeEntries;
};
}
