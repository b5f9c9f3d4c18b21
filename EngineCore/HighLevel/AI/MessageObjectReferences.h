#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"

namespace Quorin::EngineCore
{
// What a queue's pending messages need to know of objects, by scene ID and object ID. Object arguments
// carry 4-byte handles to slots that hold the IDs; a message costs a slot and nothing else. Only an
// object that goes away while messages are pending leaves a trace: its IDs are marked gone, so that
// the messages sent to it and the arguments naming it are told apart when their turn comes, until a
// new object takes the same IDs or nothing pending can name it any more.
class MessageObjectReferences
{
public:
    struct KeyOrder
    {
        [[nodiscard]] static int Compare(uint64 a, uint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
    };

    MessageObjectReferences() = default;
    MessageObjectReferences(const MessageObjectReferences&) = delete;
    MessageObjectReferences& operator=(const MessageObjectReferences&) = delete;

    // A handle naming the object; 0 when none can be made. IDs marked gone must be settled first.
    uint32 AcquireArgument(uint32 sceneID, uint32 objectID);
    void ReleaseArgument(uint32 handle);
    // The IDs a handle names; 0 and 0 for an unknown handle or an object that went away.
    void ResolveArgument(uint32 handle, uint32& sceneID, uint32& objectID) const;
    [[nodiscard]] bool HasArguments() const { return iLiveArguments != 0; }

    void MarkGone(uint32 sceneID, uint32 objectID);
    [[nodiscard]] bool IsGone(uint32 sceneID, uint32 objectID) const { return oGone.GetCount() && oGone.Contains(Key(sceneID, objectID)); }
    [[nodiscard]] bool HasGone() const { return oGone.GetCount() != 0; }
    [[nodiscard]] uint32 GetGoneCount() const { return oGone.GetCount(); }
    // A new object has the IDs of a gone one: the arguments naming the old one are emptied and the IDs
    // are no longer gone. The caller empties the targets of the queued messages sent to the old one.
    void Settle(uint32 sceneID, uint32 objectID);
    // The same for every gone object, once the caller has emptied the targets of the queued messages;
    // only those that parked messages still name stay gone.
    void SettleAll();

    // Messages parked outside the queues (by a paused scene) still name their target.
    void Park(uint32 sceneID, uint32 objectID);
    void Unpark(uint32 sceneID, uint32 objectID);
    [[nodiscard]] bool IsParked(uint32 sceneID, uint32 objectID) const { return oParked.GetCount() && oParked.Contains(Key(sceneID, objectID)); }

private:
    struct Entry
    {
        uint32 iSceneID = 0;
        uint32 iObjectID = 0;
        bool bLive = false;
    };
    using KeySet = HashTable<uint64, uint8, kMemoryTagMessages, KeyOrder>;
    using KeyCounts = HashTable<uint64, uint32, kMemoryTagMessages, KeyOrder>;

    [[nodiscard]] static uint64 Key(uint32 sceneID, uint32 objectID) { return uint64(sceneID) << 32 | objectID; }
    // Empties the live arguments whose IDs `gone` says are gone.
    template <typename Gone>
    void EmptyArguments(const Gone& gone);

    Array<Entry, kMemoryTagMessages> aEntries;
    Array<uint32, kMemoryTagMessages> aFreeEntries;
    uint32 iLiveArguments = 0;
    KeySet oGone;
    KeyCounts oParked;
};
}
