#pragma once

#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class AIController;
class AIVariable;
class Scene;

// One game's queue of AI messages: an immediate queue, flushed within the frame, and a delayed queue
// whose messages join it when their time comes. A message is built argument by argument and closed by
// `SendAIMessage` or `PostAIMessage`.
//
// Record: bytes 0-1 its size, byte 2 its kind, bytes 3-6 its target; then the AI model name (32-bit
// length counting the terminator, the zero-terminated text), the argument count byte and the arguments
// (a type byte, then a 32-bit float, a boolean byte, or a 32-bit length and zero-terminated text).
// Multi-byte values are little-endian. A delayed record is preceded by its remaining time (a float).
class MessageManager
{
public:
    // An event for a user's AI; its target is the user ID.
    static constexpr uint8 kKindUserEvent = 0x11;
    // An event for an object's AI; its target is the object ID.
    static constexpr uint8 kKindObjectEvent = 0x22;
    static constexpr uint32 kMaxArguments = 255;
    static constexpr uint32 kMaxNestedFlushes = 32;
    static constexpr uint32 kArgumentSlotCount = kMaxArguments * kMaxNestedFlushes;
    static constexpr uint32 kDefaultMaxEventBouncesPerFrame = 512;

    // The controller that a record's target names, or null.
    using TargetResolver = AIController* (*)(uint8 kind, uint32 target, void* userData);
    // True when the message was consumed elsewhere and is not to be delivered.
    using FilterCallback = bool (*)(const uint8* record, void* userData);

    MessageManager();
    ~MessageManager();
    MessageManager(const MessageManager&) = delete;
    MessageManager& operator=(const MessageManager&) = delete;

    bool IsValid() const { return pArgumentSlots != nullptr; }

    // Empties both queues and the message being built.
    void Reset();

    void SetMaxEventBouncesPerFrame(uint32 count) { iMaxEventBouncesPerFrame = count; }
    void SetPrioritizeEventBounces(bool prioritize) { bPrioritizeEventBounces = prioritize; }
    void SetTargetResolver(TargetResolver resolver, void* userData);
    void SetFilterCallback(FilterCallback filter, void* userData);

    bool PushMessageArgumentString(const String& text);
    bool PushMessageArgumentNumber(float value);
    bool PushMessageArgumentBoolean(bool value);

    // Close the message being built; false (and the message dropped) when it does not fit a record.
    bool SendAIMessage(uint32 target, const String& aiModelName, uint8 kind);
    bool PostAIMessage(uint32 target, const String& aiModelName, float delay, uint8 kind = kKindUserEvent);

    // Delivers the immediate queue, with the messages its handlers queue on the way up to the bounce
    // limit; the rest waits for the next flush.
    void FlushAIMessages();
    void MoveDueMessages(float frameTime);

    // Queued messages for the object reach nobody.
    void ForgetObject(uint32 objectID);
    void ChangeUserID(uint32 oldID, uint32 newID);

    // A paused scene parks the queued and delayed messages for the objects of that scene (and only
    // those: other scenes go on hearing theirs) in its stash, as delayed entries (a delay, then the
    // record). False, with nothing moved, while a flush runs.
    bool ExtractSceneMessages(CommandBuffer& stash, const Scene* scene);
    // The scene resumes: its parked messages join the delayed queue with the delays they had left.
    bool RestoreSceneMessages(CommandBuffer& stash);

private:
    bool AddArgument(uint8 type, const void* bytes, uint32 count, bool withLength);
    bool CloseMessage(CommandBuffer& queue, const float* delay, uint32 target, const String& aiModelName, uint8 kind);
    void DiscardMessage();
    void Deliver(uint32 position, AIVariable* arguments);
    bool IsForScene(const uint8* record, const Scene* scene) const;
    void ParkRecords(CommandBuffer& queue, uint32 prefix, CommandBuffer& stash, const Scene* scene);
    static void RetargetRecords(CommandBuffer& queue, uint32 prefix, uint8 kind, uint32 from, uint32 to);

    CommandBuffer oImmediateQueue;
    CommandBuffer oDelayedQueue;
    CommandBuffer oArguments;
    // Where the delayed queue is rebuilt with the messages not yet due.
    CommandBuffer oRemainingDelayed;
    uint32 iArgumentCount = 0;
    bool bArgumentsOverflow = false;

    AIVariable* pArgumentSlots = nullptr;
    uint32 iNesting = 0;
    uint32 iBounceStart = 0;
    uint32 iBounces = 0;
    uint32 iMaxEventBouncesPerFrame = kDefaultMaxEventBouncesPerFrame;
    bool bPrioritizeEventBounces = false;

    TargetResolver pfnResolver = nullptr;
    void* pResolverData = nullptr;
    FilterCallback pfnFilter = nullptr;
    void* pFilterData = nullptr;
};
}
