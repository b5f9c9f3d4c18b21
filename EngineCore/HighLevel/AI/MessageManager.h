#pragma once

#include "EngineCore/HighLevel/AI/MessageObjectReferences.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class AIController;
class AIInstance;
class AIVariable;
class Object;
class Scene;

// One game's queue of AI messages: an immediate queue, flushed within the frame, and a delayed queue,
// sorted by remaining delay, whose due messages join it. A message is built argument by argument and
// closed by `SendAIMessage` or `PostAIMessage`; records are laid out as `MessageRecord` says. A delayed
// entry is a float, its remaining delay, then the record.
class MessageManager
{
public:
    static constexpr uint8 kKindObjectEvent = 1;
    static constexpr uint8 kKindObjectStateChange = 2;
    static constexpr uint8 kKindObjectVariableChange = 4;
    static constexpr uint8 kKindUserEvent = 0x11;
    static constexpr uint8 kKindUserStateChange = 0x12;
    static constexpr uint8 kKindUserVariableChange = 0x14;
    // Carried for the network layer; the flush never delivers it.
    static constexpr uint8 kKindSceneEvent = 0x22;
    static constexpr uint32 kMaxArguments = 255;
    static constexpr uint32 kMaxNestedFlushes = 32;
    static constexpr uint32 kArgumentSlotCount = kMaxArguments * kMaxNestedFlushes;
    static constexpr uint32 kDefaultMaxEventBouncesPerFrame = 512;
    // Messages delivered in one frame by all its flushes together, nested ones included: each nested
    // flush counts its own bounces, so handlers that send and flush would otherwise multiply their
    // runs level by level. Past it, every flush of the frame stops and the rest waits.
    static constexpr uint32 kMaxDeliveriesPerFrame = 65536;
    // Bytes each queue may hold: handlers that send more than a frame delivers would otherwise grow it
    // frame after frame. A message that does not fit is dropped with a warning.
    static constexpr uint32 kMaxQueueBytes = 16u << 20;
    // Handler, state and variable names that the flush copies out of a record, terminator included.
    static constexpr uint32 kNameBufferSize = 255;
    // Objects that went away with messages pending, past which the queues are walked once to forget them.
    static constexpr uint32 kMaxGoneObjects = 64;

    // The controller that a record's target names, or null. `sceneID` is 0 but for object kinds.
    using TargetResolver = AIController* (*)(uint8 kind, uint32 sceneID, uint32 targetID, void* userData);
    // True when the message was consumed elsewhere and is not to be delivered.
    using FilterCallback = bool (*)(const uint8* record, void* userData);

    MessageManager();
    // The current game's queue, through the kernel (the game room sits above this one); null without one.
    [[nodiscard]] static MessageManager* GetCurrent();
    ~MessageManager();
    MessageManager(const MessageManager&) = delete;
    MessageManager& operator=(const MessageManager&) = delete;

    [[nodiscard]] bool IsValid() const { return pArgumentSlots != nullptr; }

    // Empties both queues and the message being built; the options stay.
    void Reset();

    void SetMaxEventBouncesPerFrame(uint32 count) { iMaxEventBouncesPerFrame = count; }
    void SetPrioritizeEventBounces(bool prioritize) { bPrioritizeEventBounces = prioritize; }
    void SetTargetResolver(TargetResolver resolver, void* userData);
    void SetFilterCallback(FilterCallback filter, void* userData);

    // Past 255 arguments the extra ones are dropped with a warning; the message still goes.
    bool PushMessageArgumentString(const String& text);
    // A null text is sent as a string of length 0.
    bool PushMessageArgumentString(const char* text);
    bool PushMessageArgumentNumber(float value);
    bool PushMessageArgumentBoolean(bool value);
    bool PushMessageArgumentNil();
    // Delivered as an object value naming the object by its IDs, or 0 and 0 once it is gone.
    bool PushMessageArgumentHandle(const Object* object);

    // Close the message being built; false (and the message dropped) when it does not fit a record.
    // The model name is cut to what follows its last "/". A numeric target of an object kind is an
    // object ID among the game's runtime objects (scene ID 0). A message that `waits` and comes up
    // when the frame's budget is spent is not skipped: it waits for the next frame, as the HUD's do.
    bool SendAIMessage(uint32 target, const String& aiModelName, uint8 kind, bool waits = false);
    bool SendAIMessage(const Object* target, const String& aiModelName, uint8 kind) { return SendAIMessage(target, aiModelName.GetBuffer(), kind); }
    bool PostAIMessage(uint32 target, const String& aiModelName, float delay, uint8 kind = kKindUserEvent);
    bool PostAIMessage(const Object* target, const String& aiModelName, float delay, uint8 kind = kKindObjectEvent)
    {
        return PostAIMessage(target, aiModelName.GetBuffer(), delay, kind);
    }
    // The same with the model name as a C string, as scripts hand it over.
    bool SendAIMessage(const Object* target, const char* aiModelName, uint8 kind, bool waits = false);
    bool PostAIMessage(const Object* target, const char* aiModelName, float delay, uint8 kind = kKindObjectEvent);
    // Ready-made records, from other processes among others: each is checked whole and refused with
    // a log line when any size, length, count or type is wrong. Object arguments cannot name objects
    // of this process and arrive as the null object.
    bool AppendRawMessage(const uint8* bytes, uint32 length);

    // Delivers the immediate queue, with the messages its handlers queue on the way up to the bounce
    // limit; the rest waits for the next flush. Handlers may flush again, 32 deep. The frame's
    // deliveries stop at `kMaxDeliveriesPerFrame`. 1, or 0 when the manager could not be built.
    int FlushAIMessages();
    // Once a frame: the messages that wait for budget go to the front of the immediate queue, then the
    // delayed queue ages and entries whose delay has run out join the immediate queue.
    void MoveDueMessages(float frameTime);


    // The queued messages for the object reach nobody, and object arguments naming it arrive as
    // the null object.
    void ClearObjectReferences(const Object* object);
    void ForgetObject(uint32 objectID);
    void ChangeUserID(uint32 oldID, uint32 newID);
    void ReplaceUserID(uint32 oldID, uint32 newID) { ChangeUserID(oldID, newID); }

    // A paused scene parks the queued and delayed messages for the objects of that scene (and only
    // those: other scenes go on hearing theirs) in its stash, as delayed entries (a delay, then the
    // record). False, with nothing moved, while a flush runs.
    bool ExtractSceneMessages(CommandBuffer& stash, const Scene* scene);
    // The scene resumes: its parked messages join the delayed queue with the delays they had left.
    bool RestoreSceneMessages(CommandBuffer& stash);

    // The queue's and the delayed queue's bytes, for inspection.
    [[nodiscard]] const CommandBuffer& GetQueue() const { return oImmediateQueue; }
    [[nodiscard]] const CommandBuffer& GetDelayedQueue() const { return oDelayedQueue; }

private:
    bool AddArgument(uint8 type, const void* bytes, uint32 count, bool withLength);
    bool CloseMessage(const float* delay, uint32 sceneID, uint32 targetID, const char* aiModelName, uint8 kind, bool waits);
    bool InsertDelayed(float delay, const uint8* record, uint32 recordSize);
    // The delayed queue moved or aged: where the last entry was placed says nothing any more.
    void ForgetPlacedDelay();
    void DiscardMessage();
    // Counts one delivery of the frame; false, with one line a frame, once the frame has had them all.
    bool TakeFrameDelivery();
    // Delivers the record of `size` bytes copied to the depth's row and name buffer.
    void Deliver(uint32 position, uint32 depth);
    // The record at `position` of the immediate queue waits for a frame with budget; false when it is
    // to be delivered now (its mark is taken either way).
    bool HoldForBudget(uint32 position);
    // The waiting records go to the front of the immediate queue, marked again.
    void ResumeWaiting();
    // Marks for the records of the immediate queue that wait rather than be skipped: `count` bytes
    // come in at `offset`, or the bytes `from` to `to` leave (with the marks of their records).
    void MarkWaiting(uint32 offset);
    void ShiftMarks(uint32 offset, uint32 count);
    void DropMarks(uint32 from, uint32 to);
    [[nodiscard]] uint32 FindMark(uint32 offset) const;
    // The argument handles of a record that leaves the queues.
    void ReleaseRecord(const uint8* record);
    [[nodiscard]] bool IsForScene(const uint8* record, const Scene* scene) const;
    void ParkRecords(CommandBuffer& queue, uint32 prefix, CommandBuffer& stash, const Scene* scene);
    void ForgetObject(uint32 sceneID, uint32 objectID);
    // Anything queued, parked, or being built may name an object.
    [[nodiscard]] bool HasPending() const;
    // Calls `visit(record)` for every record still waiting in the queue and the delayed queue.
    template <typename Visit>
    void ForEachPending(Visit&& visit);
    // Empties the targets of the queued messages whose target `gone(sceneID, objectID)` names.
    template <typename Gone>
    void EmptyTargets(const Gone& gone);
    // A new object takes the IDs of one gone with messages still pending: they no longer reach anybody.
    void Settle(uint32 sceneID, uint32 objectID);
    // Every gone object at once: their messages are emptied where they wait and the marks dropped.
    void SettleGone();

    CommandBuffer oImmediateQueue;
    CommandBuffer oDelayedQueue;
    // Offsets of the marked records in the immediate queue, ascending.
    Array<uint32, kMemoryTagMessages> aWaitingMarks;
    // Marked records that came up in a spent frame, for the next one: at most `iMaxEventBouncesPerFrame`,
    // past which they are skipped as any other.
    CommandBuffer oWaiting;
    uint32 iWaitingCount = 0;
    CommandBuffer oArguments;
    CommandBuffer oHeader;
    // Where queues are rebuilt without the records that leave them.
    CommandBuffer oScratch;
    uint32 iArgumentCount = 0;
    // An argument was refused for its size: the message would lie, so it is dropped when closed.
    bool bArgumentRefused = false;
    float fLatestDelay = 0.0f;
    // The end of the delayed entry placed last and its delay: every entry before that end waits no longer.
    uint32 iPlacedEnd = 0;
    float fPlacedDelay = 0.0f;
    MessageObjectReferences oObjects;

    AIVariable* pArgumentSlots = nullptr;
    // One name per nesting depth; a name of the same length as the last reuses its storage.
    String aNames[kMaxNestedFlushes];
    uint32 iNesting = 0;
    uint32 iInsertionOffset = 0;
    uint32 iMaxEventBouncesPerFrame = kDefaultMaxEventBouncesPerFrame;
    uint32 iDeliveryFrame = 0;
    uint32 iFrameDeliveries = 0;
    bool bPrioritizeEventBounces = false;

    TargetResolver pfnResolver = nullptr;
    void* pResolverData = nullptr;
    FilterCallback pfnFilter = nullptr;
    void* pFilterData = nullptr;
};
}
