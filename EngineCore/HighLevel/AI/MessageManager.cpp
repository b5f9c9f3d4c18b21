#include "EngineCore/HighLevel/AI/MessageManager.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Record = MessageRecord;
constexpr uint32 kDelayPrefixSize = 4;

// An object takes AI messages while active, or while inactive when it asks to.
bool IsAwake(const Object* owner)
{
    const KernelHooks& hooks = Kernel::GetInstance()->GetHooks();
    return (hooks.pfnIsObjectActive && hooks.pfnIsObjectActive(owner)) ||
           (hooks.pfnObjectReceivesEventsWhileInactive && hooks.pfnObjectReceivesEventsWhileInactive(owner));
}

// Room for `count` (non-zero) more bytes at the end, for the caller to write; null when memory runs
// out. Queues double so that a busy frame does not reallocate for every record, and mostly have the
// room already: then only the size moves.
uint8* Extend(Buffer& buffer, uint32 count)
{
    const uint32 start = buffer.GetDataSize();
    const uint64 end = uint64(start) + count;
    if (end > buffer.GetCapacity() && (end > 0xFFFFFFFFu || !buffer.ReserveDoubling(uint32(end))))
        return nullptr;
    return buffer.SetDataSize(uint32(end)) ? buffer.GetData() + start : nullptr;
}

bool Append(Buffer& buffer, uint32 count, const void* bytes)
{
    if (!count)
        return true;
    uint8* at = Extend(buffer, count);
    if (at)
        std::memcpy(at, bytes, count);
    return at != nullptr;
}

uint32 RecordBytes(const uint8* record) { return Record::kSizeFieldSize + Record::ReadU16(record); }

// Calls `visit(type, valueOffset)` for each argument of a record that was checked when it was queued.
template <typename Visit>
void ForEachArgument(const uint8* record, Visit&& visit)
{
    Record::Layout layout;
    if (!Record::ReadLayout(record, RecordBytes(record), layout))
        return;
    const uint32 end = RecordBytes(record);
    uint32 position = layout.iArgumentCountOffset + 1;
    uint8 type = 0;
    uint32 valueOffset = 0;
    for (uint32 i = 0; i < layout.iArgumentCount && Record::SkipArgument(record, end, position, type, valueOffset); ++i)
        visit(type, valueOffset);
}

bool IsDeliverable(uint8 kind)
{
    switch (kind)
    {
    case MessageManager::kKindObjectEvent:
    case MessageManager::kKindObjectStateChange:
    case MessageManager::kKindObjectVariableChange:
    case MessageManager::kKindUserEvent:
    case MessageManager::kKindUserStateChange:
    case MessageManager::kKindUserVariableChange: return true;
    default: return false;
    }
}
}

MessageManager* MessageManager::GetCurrent()
{
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel->GetCurrentGame();
    const auto getMessages = kernel->GetHooks().pfnGetMessageManager;
    return game && getMessages ? getMessages(game) : nullptr;
}

MessageManager::MessageManager()
{
    oImmediateQueue.Reserve(8192);
    oDelayedQueue.Reserve(8192);
    oArguments.Reserve(128);
    oHeader.Reserve(128);
    pArgumentSlots = Memory::AllocateArray<AIVariable>(kArgumentSlotCount, kMemoryTagMessages, __FILE__, __LINE__);
    if (pArgumentSlots)
        for (uint32 i = 0; i < kArgumentSlotCount; ++i)
            new (&pArgumentSlots[i]) AIVariable();
}

MessageManager::~MessageManager()
{
    if (!pArgumentSlots)
        return;
    for (uint32 i = 0; i < kArgumentSlotCount; ++i)
        pArgumentSlots[i].~AIVariable();
    Memory::FreeArray(pArgumentSlots, kArgumentSlotCount, kMemoryTagMessages);
}

void MessageManager::Reset()
{
    // The queued records give their object handles back. Records parked by a paused scene keep
    // theirs, and the marks they need: they come back when the scene resumes.
    ForEachPending([this](const uint8* record) { ReleaseRecord(record); });
    oImmediateQueue.SetDataSize(0);
    oImmediateQueue.SetReadPosition(0);
    oDelayedQueue.SetDataSize(0);
    oDelayedQueue.SetReadPosition(0);
    ForgetPlacedDelay();
    oWaiting.SetDataSize(0);
    iWaitingCount = 0;
    aWaitingMarks.RemoveAll(false);
    iInsertionOffset = 0;
    iFrameDeliveries = 0;
    fLatestDelay = 0.0f;
    DiscardMessage();
    // Nothing queued names the gone objects now.
    if (oObjects.HasGone())
        oObjects.SettleAll();
}

void MessageManager::SetTargetResolver(TargetResolver resolver, void* userData)
{
    pfnResolver = resolver;
    pResolverData = userData;
}

void MessageManager::SetFilterCallback(FilterCallback filter, void* userData)
{
    pfnFilter = filter;
    pFilterData = filter ? userData : nullptr;
}

// Building ---------------------------------------------------------------------------------------

bool MessageManager::AddArgument(uint8 type, const void* bytes, uint32 count, bool withLength)
{
    if (iArgumentCount == kMaxArguments)
    {
        Log::Warning(LogCategory::kScripting, "Too many message arguments (max 255)");
        return false;
    }
    const uint32 headSize = withLength ? 5 : 1;
    // A record cannot carry more: refused here rather than cut into a record that lies.
    if (uint64(oArguments.GetDataSize()) + headSize + count > Record::kMaxSize)
    {
        Log::Warning(LogCategory::kScripting, "Message argument refused : too large for a message");
        bArgumentRefused = true;
        return false;
    }
    // Written in one piece: the type, the length when it has one, the value.
    uint8* at = Extend(oArguments, headSize + count);
    if (!at)
        return false;
    at[0] = type;
    if (withLength)
        Record::WriteU32(at + 1, count);
    if (count)
        std::memcpy(at + headSize, bytes, count);
    ++iArgumentCount;
    return true;
}

bool MessageManager::PushMessageArgumentString(const String& text) { return PushMessageArgumentString(text.GetBuffer()); }

bool MessageManager::PushMessageArgumentString(const char* text)
{
    // The length counts the terminator; a null text has none.
    const uint64 length = text ? uint64(std::strlen(text)) + 1 : 0;
    if (length > Record::kMaxSize)
    {
        Log::Warning(LogCategory::kScripting, "Message argument refused : too large for a message");
        bArgumentRefused = true;
        return false;
    }
    return AddArgument(Record::kArgumentString, text, uint32(length), true);
}

bool MessageManager::PushMessageArgumentNumber(float value)
{
    uint8 bytes[4];
    Record::WriteFloat(bytes, value);
    return AddArgument(Record::kArgumentFloat, bytes, 4, false);
}

bool MessageManager::PushMessageArgumentBoolean(bool value)
{
    const uint8 byte = value ? 1 : 0;
    return AddArgument(Record::kArgumentBoolean, &byte, 1, false);
}

bool MessageManager::PushMessageArgumentNil() { return AddArgument(Record::kArgumentNil, nullptr, 0, false); }

bool MessageManager::PushMessageArgumentHandle(const Object* object)
{
    uint32 sceneID = 0, objectID = 0;
    AIVariable::GetObjectIDs(object, sceneID, objectID);
    // An object named now that has the IDs of a gone one is a new one: what named the old one is settled.
    if (object && oObjects.IsGone(sceneID, objectID))
        Settle(sceneID, objectID);
    const uint32 handle = object ? oObjects.AcquireArgument(sceneID, objectID) : 0;
    uint8 bytes[4];
    Record::WriteU32(bytes, handle);
    if (AddArgument(Record::kArgumentObject, bytes, 4, false))
        return true;
    oObjects.ReleaseArgument(handle);
    return false;
}

void MessageManager::DiscardMessage()
{
    // The object handles of the dropped arguments are released with them.
    const uint8* arguments = oArguments.GetData();
    uint32 position = 0;
    uint8 type = 0;
    uint32 valueOffset = 0;
    while (Record::SkipArgument(arguments, oArguments.GetDataSize(), position, type, valueOffset))
        if (type == Record::kArgumentObject)
            oObjects.ReleaseArgument(Record::ReadU32(arguments + valueOffset));
    oArguments.SetDataSize(0);
    iArgumentCount = 0;
    bArgumentRefused = false;
}

// Sending ----------------------------------------------------------------------------------------

bool MessageManager::SendAIMessage(uint32 target, const String& aiModelName, uint8 kind, bool waits)
{
    return CloseMessage(nullptr, 0, target, aiModelName.GetBuffer(), kind, waits);
}

bool MessageManager::SendAIMessage(const Object* target, const char* aiModelName, uint8 kind, bool waits)
{
    uint32 sceneID = 0, objectID = 0;
    AIVariable::GetObjectIDs(target, sceneID, objectID);
    return CloseMessage(nullptr, sceneID, objectID, aiModelName, kind, waits);
}

bool MessageManager::PostAIMessage(uint32 target, const String& aiModelName, float delay, uint8 kind)
{
    return CloseMessage(&delay, 0, target, aiModelName.GetBuffer(), kind, false);
}

bool MessageManager::PostAIMessage(const Object* target, const char* aiModelName, float delay, uint8 kind)
{
    uint32 sceneID = 0, objectID = 0;
    AIVariable::GetObjectIDs(target, sceneID, objectID);
    return CloseMessage(&delay, sceneID, objectID, aiModelName, kind, false);
}

bool MessageManager::CloseMessage(const float* delay, uint32 sceneID, uint32 targetID, const char* aiModelName, uint8 kind, bool waits)
{
    const char* name = aiModelName ? aiModelName : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    const uint64 nameLength = uint64(std::strlen(name)) + 1;
    const uint32 header = Record::HeaderSize(kind);
    const uint64 total = header + nameLength + 1 + oArguments.GetDataSize();
    if (bArgumentRefused || total - Record::kSizeFieldSize > Record::kMaxSize)
    {
        Log::WarningF(LogCategory::kScripting, "AI message for '%s' dropped : too large for a message", LogName(name, uint32(std::strlen(name))).GetBuffer());
        DiscardMessage();
        return false;
    }

    if ((delay ? oDelayedQueue : oImmediateQueue).GetDataSize() + total + (delay ? sizeof(float) : 0) > kMaxQueueBytes)
    {
        Log::WarningF(LogCategory::kScripting, "AI message for '%s' dropped : message queue full (max %u bytes)",
                      LogName(name, uint32(std::strlen(name))).GetBuffer(), kMaxQueueBytes);
        DiscardMessage();
        return false;
    }
    const bool objectKind = Record::IsObjectKind(kind);
    if (objectKind && oObjects.IsGone(sceneID, targetID))
        Settle(sceneID, targetID);
    // A message sent at the end of the queue is written there; the others are built aside first. The
    // record is written in one piece: header, model name, argument count, arguments.
    const bool inPlace = !delay && !(iNesting && bPrioritizeEventBounces);
    CommandBuffer& out = inPlace ? oImmediateQueue : oHeader;
    if (!inPlace)
        out.SetDataSize(0);
    uint8* record = Extend(out, uint32(total));
    bool written = record != nullptr;
    if (written)
    {
        Record::WriteU16(record, uint32(total - Record::kSizeFieldSize));
        record[2] = kind;
        if (objectKind)
        {
            Record::WriteU32(record + 3, sceneID);
            Record::WriteU32(record + 7, targetID);
        }
        else
            Record::WriteU32(record + 3, targetID);
        Record::WriteU32(record + header - 4, uint32(nameLength));
        std::memcpy(record + header, name, size_t(nameLength));
        record[header + nameLength] = uint8(iArgumentCount);
        if (oArguments.GetDataSize())
            std::memcpy(record + header + nameLength + 1, oArguments.GetData(), oArguments.GetDataSize());
    }
    if (written && delay)
        written = InsertDelayed(*delay, oHeader.GetData(), oHeader.GetDataSize());
    else if (written && !inPlace)
    {
        // Bounces of one delivery keep their order, ahead of what was waiting.
        const uint32 size = oHeader.GetDataSize();
        const uint32 at = oImmediateQueue.GetReadPosition() + iInsertionOffset;
        written = oImmediateQueue.InsertData(size, oHeader.GetData(), at);
        if (written)
        {
            iInsertionOffset += size;
            ShiftMarks(at, size);
            if (waits)
                MarkWaiting(at);
        }
    }
    else if (written && waits)
        MarkWaiting(oImmediateQueue.GetDataSize() - uint32(total));
    if (!written)
    {
        Log::WarningF(LogCategory::kScripting, "AI message for '%s' dropped : not enough memory", LogName(name, uint32(std::strlen(name))).GetBuffer());
        DiscardMessage();
        return false;
    }
    // The record owns the argument handles now.
    oArguments.SetDataSize(0);
    iArgumentCount = 0;
    bArgumentRefused = false;
    return true;
}

bool MessageManager::InsertDelayed(float delay, const uint8* record, uint32 recordSize)
{
    uint32 position = oDelayedQueue.GetDataSize();
    if (delay >= fLatestDelay)
        fLatestDelay = delay;
    else
    {
        // A delay no shorter than the last one placed goes after it: a frame's posts behind a long
        // timer would otherwise each walk past all the ones before them.
        const uint32 from = delay >= fPlacedDelay ? iPlacedEnd : 0;
        for (uint32 at = from; at < oDelayedQueue.GetDataSize(); at += kDelayPrefixSize + RecordBytes(oDelayedQueue.GetData() + at + kDelayPrefixSize))
            if (Record::ReadFloat(oDelayedQueue.GetData() + at) > delay)
            {
                position = at;
                break;
            }
    }
    if (!oDelayedQueue.InsertEmpty(kDelayPrefixSize + recordSize, position))
        return false;
    uint8* entry = oDelayedQueue.GetData() + position;
    Record::WriteFloat(entry, delay);
    std::memcpy(entry + kDelayPrefixSize, record, recordSize);
    // Every entry up to this one waits no longer than it.
    iPlacedEnd = position + kDelayPrefixSize + recordSize;
    fPlacedDelay = delay;
    return true;
}

void MessageManager::ForgetPlacedDelay()
{
    iPlacedEnd = 0;
    fPlacedDelay = 0.0f;
}

bool MessageManager::AppendRawMessage(const uint8* bytes, uint32 length)
{
    for (uint32 position = 0; position < length;)
    {
        Record::Layout layout;
        const uint8* record = bytes + position;
        if (!Record::ReadLayout(record, length - position, layout) || !Record::CheckArguments(record, layout))
        {
            Log::WarningF(LogCategory::kScripting, "AI message record refused at byte %u of %u : malformed", position, length);
            return false;
        }
        const uint32 size = RecordBytes(record);
        const uint32 start = oImmediateQueue.GetDataSize();
        if (Record::IsObjectKind(layout.iKind) && oObjects.IsGone(layout.iSceneID, layout.iTargetID))
            Settle(layout.iSceneID, layout.iTargetID);
        if (!Append(oImmediateQueue, size, record))
        {
            Log::Warning(LogCategory::kScripting, "AI message record dropped : not enough memory");
            return false;
        }
        // Another process's object references mean nothing here.
        uint8* copy = oImmediateQueue.GetData() + start;
        ForEachArgument(copy, [copy](uint8 type, uint32 valueOffset) {
            if (type == Record::kArgumentObject)
                Record::WriteU32(copy + valueOffset, 0);
        });
        position += size;
    }
    return true;
}

// Delivering -------------------------------------------------------------------------------------

int MessageManager::FlushAIMessages()
{
    if (!pArgumentSlots)
        return 0;
    if (iNesting >= kMaxNestedFlushes)
    {
        Log::WarningF(LogCategory::kScripting, "Too many recursive events flushing calls (max %d), ignored.", int(kMaxNestedFlushes));
        return 1;
    }
    // A nested flush goes on after the message being delivered. Each flush counts its own bounces:
    // the messages past the queue's size when it began.
    const uint32 start = iNesting ? oImmediateQueue.GetReadPosition() : 0;
    oImmediateQueue.SetReadPosition(start);
    const uint32 bounceStart = oImmediateQueue.GetDataSize();
    uint32 bounces = 0;
    const uint32 depth = iNesting++;
    // Handlers may queue, flush or reset while this runs: the read position is shared with nested
    // flushes, and record bytes are read again after every delivery.
    while (oImmediateQueue.GetReadPosition() < oImmediateQueue.GetDataSize())
    {
        const uint32 position = oImmediateQueue.GetReadPosition();
        if (position >= bounceStart && bounces++ >= iMaxEventBouncesPerFrame)
        {
            Log::Warning(LogCategory::kScripting, "New messages limit per frame reached, delaying some messages to next frame");
            break;
        }
        if (!TakeFrameDelivery())
            break;
        iInsertionOffset = 0;
        oImmediateQueue.SetReadPosition(position + RecordBytes(oImmediateQueue.GetData() + position));
        if (!HoldForBudget(position))
            Deliver(position, depth);
    }
    --iNesting;
    // What this flush handled goes; what its limit held back waits at its start, for the flush that
    // holds this one or for the next frame. A reset inside may have emptied the queue.
    const uint32 kept = std::min(start, oImmediateQueue.GetDataSize());
    DropMarks(kept, oImmediateQueue.GetReadPosition());
    oImmediateQueue.RemoveRange(kept, oImmediateQueue.GetReadPosition());
    oImmediateQueue.SetReadPosition(kept);
    // The bounces this offset counted were handled or wait at the read position now.
    iInsertionOffset = 0;
    // Nothing left can name the gone objects: their marks go.
    if (iNesting == 0 && oObjects.HasGone() && !HasPending())
        oObjects.SettleAll();
    return 1;
}

bool MessageManager::TakeFrameDelivery()
{
    const uint32 frame = CoreServices::GetFrameNumber();
    if (frame != iDeliveryFrame)
    {
        iDeliveryFrame = frame;
        iFrameDeliveries = 0;
    }
    if (iFrameDeliveries < kMaxDeliveriesPerFrame)
    {
        ++iFrameDeliveries;
        return true;
    }
    // The line once a frame: the count goes past the limit the first time it is reached.
    if (iFrameDeliveries++ == kMaxDeliveriesPerFrame)
        Log::WarningF(LogCategory::kScripting, "Messages delivered per frame limit reached (max %u), delaying the rest to next frame",
                      kMaxDeliveriesPerFrame);
    return false;
}

bool MessageManager::HoldForBudget(uint32 position)
{
    const uint32 index = FindMark(position);
    if (index == aWaitingMarks.GetCount() || aWaitingMarks[index] != position)
        return false;
    aWaitingMarks.RemoveAt(index);
    // Bounded: a game that spins every frame would otherwise grow the list without end. The record
    // keeps its object handles while it waits.
    if (!AIRuntime::IsCurrentBudgetSpent() || iWaitingCount >= iMaxEventBouncesPerFrame)
        return false;
    const uint8* record = oImmediateQueue.GetData() + position;
    if (!Append(oWaiting, RecordBytes(record), record))
        return false;
    ++iWaitingCount;
    return true;
}

void MessageManager::ResumeWaiting()
{
    if (!iWaitingCount || iNesting)
        return;
    const uint32 at = oImmediateQueue.GetReadPosition();
    const uint32 size = oWaiting.GetDataSize();
    if (oImmediateQueue.InsertData(size, oWaiting.GetData(), at))
    {
        ShiftMarks(at, size);
        for (uint32 offset = 0; offset < size; offset += RecordBytes(oWaiting.GetData() + offset))
            MarkWaiting(at + offset);
    }
    else
    {
        Log::Warning(LogCategory::kScripting, "Waiting AI messages dropped : not enough memory");
        for (uint32 offset = 0; offset < size; offset += RecordBytes(oWaiting.GetData() + offset))
            ReleaseRecord(oWaiting.GetData() + offset);
    }
    oWaiting.SetDataSize(0);
    iWaitingCount = 0;
}

uint32 MessageManager::FindMark(uint32 offset) const
{
    uint32 index = 0;
    while (index < aWaitingMarks.GetCount() && aWaitingMarks[index] < offset)
        ++index;
    return index;
}

void MessageManager::MarkWaiting(uint32 offset)
{
    // Without the room the record is only skipped, as unmarked ones are.
    if (!aWaitingMarks.InsertAt(FindMark(offset), offset))
        Log::Warning(LogCategory::kScripting, "AI message will not wait for budget : not enough memory");
}

void MessageManager::ShiftMarks(uint32 offset, uint32 count)
{
    for (uint32 index = FindMark(offset); index < aWaitingMarks.GetCount(); ++index)
        aWaitingMarks[index] += count;
}

void MessageManager::DropMarks(uint32 from, uint32 to)
{
    const uint32 first = FindMark(from);
    const uint32 last = FindMark(to);
    aWaitingMarks.RemoveAt(first, last - first);
    for (uint32 index = first; index < aWaitingMarks.GetCount(); ++index)
        aWaitingMarks[index] -= to - from;
}

void MessageManager::ReleaseRecord(const uint8* record)
{
    ForEachArgument(record, [this, record](uint8 type, uint32 valueOffset) {
        if (type == Record::kArgumentObject)
            oObjects.ReleaseArgument(Record::ReadU32(record + valueOffset));
    });
}

void MessageManager::Deliver(uint32 position, uint32 depth)
{
    const uint8* record = oImmediateQueue.GetData() + position;
    Record::Layout layout;
    if (!Record::ReadLayout(record, RecordBytes(record), layout))
        return;
    if (Record::IsObjectKind(layout.iKind) && oObjects.IsGone(layout.iSceneID, layout.iTargetID))
    {
        // Sent to an object that has gone since: its target is emptied now, as if when it went.
        uint8* target = oImmediateQueue.GetData() + position + 3;
        Record::WriteU32(target, 0);
        Record::WriteU32(target + 4, 0);
        layout.iSceneID = layout.iTargetID = 0;
    }
    if (pfnFilter && pfnFilter(record, pFilterData))
    {
        ReleaseRecord(record);
        return;
    }

    // Everything the delivery needs is copied out first: handlers may move or empty the queue. The
    // record's object handles are released on the way: it is consumed.
    const uint32 end = RecordBytes(record);
    uint32 cursor = layout.iArgumentCountOffset + 1;
    uint8 type = 0;
    uint32 valueOffset = 0;
    String& name = aNames[depth];
    AIVariable* row = pArgumentSlots + depth * kMaxArguments;
    uint32 count = 0;
    bool usable = IsDeliverable(layout.iKind) && layout.iArgumentCount;
    for (uint32 i = 0; i < layout.iArgumentCount && Record::SkipArgument(record, end, cursor, type, valueOffset); ++i)
    {
        uint32 sceneID = 0, objectID = 0;
        if (type == Record::kArgumentObject)
        {
            const uint32 handle = Record::ReadU32(record + valueOffset);
            oObjects.ResolveArgument(handle, sceneID, objectID);
            oObjects.ReleaseArgument(handle);
        }
        if (i == 0)
        {
            // Names that do not fit the buffer are refused, never cut.
            const uint32 length = type == Record::kArgumentString ? Record::ReadU32(record + valueOffset) : 0;
            usable = usable && length > 0 && length <= kNameBufferSize;
            if (usable)
                name.Assign(reinterpret_cast<const char*>(record + valueOffset + 4), length);
        }
        else if (!usable)
            continue;
        else if (type == Record::kArgumentObject)
            row[count++].SetObjectValue(sceneID, objectID);
        else
            Record::ReadValue(record, type, valueOffset, row[count++]);
    }

    AIInstance* instance = nullptr;
    if (usable && pfnResolver)
    {
        AIController* controller = pfnResolver(layout.iKind, layout.iSceneID, layout.iTargetID, pResolverData);
        if (const Object* owner = controller ? controller->GetObject() : nullptr; owner && !IsAwake(owner))
            controller = nullptr;
        const char* model = reinterpret_cast<const char*>(record + layout.iNameOffset);
        instance = controller && layout.iNameLength ? controller->FindInstance(model, layout.iNameLength - 1) : nullptr;
    }
    if (!instance || !instance->IsEnabled())
        return;

    switch (layout.iKind & 0x0F)
    {
    case kKindObjectEvent: instance->CallHandler(name, row, count); break;
    case kKindObjectStateChange: instance->ChangeState(name.GetBuffer()); break;
    default:
        // A variable change: the variable takes the delivered value and its type.
        if (count)
            if (AIVariable* variable = instance->GetVariable(name))
                *variable = row[0];
        break;
    }
}

void MessageManager::MoveDueMessages(float frameTime)
{
    ResumeWaiting();
    // Entries are sorted by delay: the due ones form the front and leave in one move.
    uint32 dueEnd = 0;
    for (uint32 position = 0; position < oDelayedQueue.GetDataSize();)
    {
        uint8* entry = oDelayedQueue.GetData() + position;
        const uint32 recordSize = RecordBytes(entry + kDelayPrefixSize);
        const float remaining = Record::ReadFloat(entry) - frameTime;
        position += kDelayPrefixSize + recordSize;
        if (remaining < 0.0f && dueEnd == position - kDelayPrefixSize - recordSize)
        {
            if (!Append(oImmediateQueue, recordSize, entry + kDelayPrefixSize))
            {
                Log::Warning(LogCategory::kScripting, "Delayed AI message dropped : not enough memory");
                ReleaseRecord(entry + kDelayPrefixSize);
            }
            dueEnd = position;
            continue;
        }
        Record::WriteFloat(entry, remaining);
    }
    oDelayedQueue.RemoveLeft(dueEnd);
    fLatestDelay = fLatestDelay - frameTime > 0.0f ? fLatestDelay - frameTime : 0.0f;
    ForgetPlacedDelay();
}

// Targets going away -----------------------------------------------------------------------------

void MessageManager::ClearObjectReferences(const Object* object)
{
    if (!object)
        return;
    uint32 sceneID = 0, objectID = 0;
    AIVariable::GetObjectIDs(object, sceneID, objectID);
    ForgetObject(sceneID, objectID);
}

void MessageManager::ForgetObject(uint32 objectID) { ForgetObject(0, objectID); }

void MessageManager::ForgetObject(uint32 sceneID, uint32 objectID)
{
    // Marked only when something may name it; arguments naming it are emptied through their handle,
    // the messages to it when they come up.
    if (!objectID || !(HasPending() || oObjects.IsParked(sceneID, objectID)))
        return;
    oObjects.MarkGone(sceneID, objectID);
    if (oObjects.GetGoneCount() > kMaxGoneObjects)
        SettleGone();
}

bool MessageManager::HasPending() const
{
    return oImmediateQueue.GetDataSize() > oImmediateQueue.GetReadPosition() || oDelayedQueue.GetDataSize() || oWaiting.GetDataSize() ||
           oObjects.HasArguments();
}

template <typename Visit>
void MessageManager::ForEachPending(Visit&& visit)
{
    for (CommandBuffer* queue : {&oImmediateQueue, &oDelayedQueue, &oWaiting})
    {
        const uint32 prefix = queue == &oDelayedQueue ? kDelayPrefixSize : 0;
        for (uint32 position = queue->GetReadPosition(); position < queue->GetDataSize();)
        {
            uint8* record = queue->GetData() + position + prefix;
            visit(record);
            position += prefix + RecordBytes(record);
        }
    }
}

template <typename Gone>
void MessageManager::EmptyTargets(const Gone& gone)
{
    ForEachPending([&gone](uint8* record) {
        if (Record::IsObjectKind(record[2]) && gone(Record::ReadU32(record + 3), Record::ReadU32(record + 7)))
        {
            Record::WriteU32(record + 3, 0);
            Record::WriteU32(record + 7, 0);
        }
    });
}

void MessageManager::Settle(uint32 sceneID, uint32 objectID)
{
    EmptyTargets([sceneID, objectID](uint32 scene, uint32 object) { return scene == sceneID && object == objectID; });
    oObjects.Settle(sceneID, objectID);
}

void MessageManager::SettleGone()
{
    EmptyTargets([this](uint32 scene, uint32 object) { return object && oObjects.IsGone(scene, object); });
    oObjects.SettleAll();
}

void MessageManager::ChangeUserID(uint32 oldID, uint32 newID)
{
    ForEachPending([oldID, newID](uint8* record) {
        if (!Record::IsObjectKind(record[2]) && Record::ReadU32(record + 3) == oldID)
            Record::WriteU32(record + 3, newID);
    });
}

// Paused scenes ----------------------------------------------------------------------------------

bool MessageManager::IsForScene(const uint8* record, const Scene* scene) const
{
    if (!Record::IsObjectKind(record[2]) || !pfnResolver)
        return false;
    const AIController* controller = pfnResolver(record[2], Record::ReadU32(record + 3), Record::ReadU32(record + 7), pResolverData);
    const Object* object = controller ? controller->GetObject() : nullptr;
    const auto sceneOf = Kernel::GetInstance()->GetHooks().pfnGetObjectScene;
    return object && sceneOf && sceneOf(object) == scene;
}

// The queue keeps the records of other targets in their order; the scene's go to the stash, with the
// delay they had left (0 from the immediate queue).
void MessageManager::ParkRecords(CommandBuffer& queue, uint32 prefix, CommandBuffer& stash, const Scene* scene)
{
    oScratch.SetDataSize(0);
    const uint8 noDelay[kDelayPrefixSize] = {};
    // The immediate queue's marks follow their records; a parked record comes back as any other.
    const bool marked = &queue == &oImmediateQueue;
    uint32 mark = 0, keptMarks = 0;
    for (uint32 position = 0; position < queue.GetDataSize();)
    {
        const uint8* entry = queue.GetData() + position;
        const uint32 recordSize = RecordBytes(entry + prefix);
        const bool waits = marked && mark < aWaitingMarks.GetCount() && aWaitingMarks[mark] == position;
        mark += waits ? 1 : 0;
        position += prefix + recordSize;
        const uint8* record = entry + prefix;
        if (!IsForScene(record, scene))
        {
            if (waits)
                aWaitingMarks[keptMarks++] = oScratch.GetDataSize();
            Append(oScratch, prefix + recordSize, entry);
        }
        else if ((prefix || Append(stash, kDelayPrefixSize, noDelay)) && Append(stash, prefix + recordSize, entry))
            oObjects.Park(Record::ReadU32(record + 3), Record::ReadU32(record + 7));
        else
            Log::Warning(LogCategory::kScripting, "Paused scene message dropped : not enough memory");
    }
    queue.SetDataSize(0);
    Append(queue, oScratch.GetDataSize(), oScratch.GetData());
    if (marked)
        aWaitingMarks.RemoveAt(keptMarks, aWaitingMarks.GetCount() - keptMarks);
}

bool MessageManager::ExtractSceneMessages(CommandBuffer& stash, const Scene* scene)
{
    stash.SetDataSize(0);
    if (iNesting)
        return false;
    ParkRecords(oImmediateQueue, 0, stash, scene);
    ParkRecords(oDelayedQueue, kDelayPrefixSize, stash, scene);
    ForgetPlacedDelay();
    return true;
}

bool MessageManager::RestoreSceneMessages(CommandBuffer& stash)
{
    bool restored = true;
    for (uint32 position = 0; position + kDelayPrefixSize < stash.GetDataSize();)
    {
        const uint8* entry = stash.GetData() + position;
        const uint32 recordSize = RecordBytes(entry + kDelayPrefixSize);
        oObjects.Unpark(Record::ReadU32(entry + kDelayPrefixSize + 3), Record::ReadU32(entry + kDelayPrefixSize + 7));
        restored = InsertDelayed(Record::ReadFloat(entry), entry + kDelayPrefixSize, recordSize) && restored;
        position += kDelayPrefixSize + recordSize;
    }
    if (!restored)
        Log::Warning(LogCategory::kScripting, "Paused scene messages dropped : not enough memory");
    stash.SetDataSize(0);
    return restored;
}
}
