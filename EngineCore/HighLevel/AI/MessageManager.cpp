#include "EngineCore/HighLevel/AI/MessageManager.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Size, kind, target and model name length.
constexpr uint32 kRecordHeaderSize = 11;
constexpr uint32 kDelayPrefixSize = 4;

uint32 ReadU16(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8; }
uint32 ReadU32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

void WriteU16(uint8* bytes, uint32 value)
{
    bytes[0] = uint8(value);
    bytes[1] = uint8(value >> 8);
}

void WriteU32(uint8* bytes, uint32 value)
{
    for (uint32 i = 0; i < 4; ++i)
        bytes[i] = uint8(value >> (8 * i));
}

float ReadFloat(const uint8* bytes)
{
    const uint32 bits = ReadU32(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void WriteFloat(uint8* bytes, float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(bytes, bits);
}

// Buffers grow exactly; queues double so that a busy frame does not reallocate for every record.
bool Append(Buffer& buffer, uint32 count, const void* bytes)
{
    const uint32 needed = buffer.GetDataSize() + count;
    if (needed > buffer.GetCapacity())
    {
        const uint32 doubled = buffer.GetCapacity() * 2;
        if (!buffer.Reserve(doubled > needed ? doubled : needed) && !buffer.Reserve(needed))
            return false;
    }
    return buffer.AddData(count, bytes);
}

// Reads one argument at `position` of a record of `size` bytes; false when it runs past the record.
bool ReadArgument(const uint8* record, uint32 size, uint32& position, AIVariable& argument)
{
    if (position >= size)
        return false;
    const uint8 type = record[position++];
    switch (type)
    {
    case AIVariable::kTypeNil: argument.SetType(AIVariable::kTypeNil); return true;
    case AIVariable::kTypeNumber:
        if (size - position < 4)
            return false;
        argument.SetNumberValue(ReadFloat(record + position));
        position += 4;
        return true;
    case AIVariable::kTypeBoolean:
        if (size - position < 1)
            return false;
        argument.SetBooleanValue(record[position++] != 0);
        return true;
    case AIVariable::kTypeString:
    {
        if (size - position < 4)
            return false;
        const uint32 length = ReadU32(record + position);
        position += 4;
        if (length == 0 || length > size - position || record[position + length - 1] != 0)
            return false;
        argument.SetStringValue(reinterpret_cast<const char*>(record + position));
        position += length;
        return true;
    }
    default: return false;
    }
}
}

MessageManager::MessageManager()
{
    oImmediateQueue.Reserve(8192);
    oDelayedQueue.Reserve(8192);
    oArguments.Reserve(128);
    oRemainingDelayed.Reserve(128);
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
    oImmediateQueue.SetDataSize(0);
    oImmediateQueue.SetReadPosition(0);
    oDelayedQueue.SetDataSize(0);
    iBounceStart = 0;
    iBounces = 0;
    DiscardMessage();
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

bool MessageManager::AddArgument(uint8 type, const void* bytes, uint32 count, bool withLength)
{
    if (iArgumentCount == kMaxArguments)
    {
        bArgumentsOverflow = true;
        return false;
    }
    uint8 head[5] = {type};
    WriteU32(head + 1, count);
    if (!Append(oArguments, withLength ? 5 : 1, head) || !Append(oArguments, count, bytes))
    {
        bArgumentsOverflow = true;
        return false;
    }
    ++iArgumentCount;
    return true;
}

bool MessageManager::PushMessageArgumentString(const String& text)
{
    // The terminator is part of the argument.
    return AddArgument(AIVariable::kTypeString, text.GetBuffer(), text.GetCharCount() + 1, true);
}

bool MessageManager::PushMessageArgumentNumber(float value)
{
    uint8 bytes[4];
    WriteFloat(bytes, value);
    return AddArgument(AIVariable::kTypeNumber, bytes, 4, false);
}

bool MessageManager::PushMessageArgumentBoolean(bool value)
{
    const uint8 byte = value ? 1 : 0;
    return AddArgument(AIVariable::kTypeBoolean, &byte, 1, false);
}

bool MessageManager::SendAIMessage(uint32 target, const String& aiModelName, uint8 kind)
{
    return CloseMessage(oImmediateQueue, nullptr, target, aiModelName, kind);
}

bool MessageManager::PostAIMessage(uint32 target, const String& aiModelName, float delay, uint8 kind)
{
    return CloseMessage(oDelayedQueue, &delay, target, aiModelName, kind);
}

bool MessageManager::CloseMessage(CommandBuffer& queue, const float* delay, uint32 target, const String& aiModelName, uint8 kind)
{
    const uint32 nameLength = aiModelName.GetCharCount() + 1;
    const uint64 size = uint64(kRecordHeaderSize) + nameLength + 1 + oArguments.GetDataSize();
    if (bArgumentsOverflow || size > 0xFFFF)
    {
        Log::WarningF(5, "AI message for '%s' dropped : too many or too large arguments", aiModelName.GetBuffer());
        DiscardMessage();
        return false;
    }

    uint8 prefix[kDelayPrefixSize];
    uint8 header[kRecordHeaderSize];
    WriteU16(header, uint32(size));
    header[2] = kind;
    WriteU32(header + 3, target);
    WriteU32(header + 7, nameLength);
    const uint8 count = uint8(iArgumentCount);
    const uint32 start = queue.GetDataSize();
    if (delay)
        WriteFloat(prefix, *delay);
    const bool written = (!delay || Append(queue, kDelayPrefixSize, prefix)) && Append(queue, kRecordHeaderSize, header) &&
                         Append(queue, nameLength, aiModelName.GetBuffer()) && Append(queue, 1, &count) &&
                         Append(queue, oArguments.GetDataSize(), oArguments.GetData());
    DiscardMessage();
    if (!written)
    {
        queue.SetDataSize(start);
        Log::WarningF(5, "AI message for '%s' dropped : not enough memory", aiModelName.GetBuffer());
    }
    return written;
}

void MessageManager::DiscardMessage()
{
    oArguments.SetDataSize(0);
    iArgumentCount = 0;
    bArgumentsOverflow = false;
}

void MessageManager::FlushAIMessages()
{
    if (!pArgumentSlots || iNesting >= kMaxNestedFlushes)
        return;
    if (iNesting == 0)
    {
        iBounceStart = oImmediateQueue.GetDataSize();
        iBounces = 0;
    }
    AIVariable* arguments = pArgumentSlots + iNesting * kMaxArguments;
    ++iNesting;
    // Handlers may queue, flush or reset while this runs: the read position is shared with nested
    // flushes, and record bytes are read again after every delivery.
    while (oImmediateQueue.GetReadPosition() < oImmediateQueue.GetDataSize())
    {
        const uint32 position = oImmediateQueue.GetReadPosition();
        if (position >= iBounceStart && iBounces++ >= iMaxEventBouncesPerFrame)
            break;
        oImmediateQueue.SetReadPosition(position + ReadU16(oImmediateQueue.GetData() + position));
        Deliver(position, arguments);
    }
    --iNesting;
    if (iNesting == 0)
    {
        oImmediateQueue.RemoveLeft(oImmediateQueue.GetReadPosition());
        oImmediateQueue.SetReadPosition(0);
    }
}

void MessageManager::Deliver(uint32 position, AIVariable* arguments)
{
    const uint8* record = oImmediateQueue.GetData() + position;
    if (pfnFilter && pfnFilter(record, pFilterData))
        return;
    const uint32 size = ReadU16(record);
    const uint8 kind = record[2];
    const uint32 target = ReadU32(record + 3);
    const uint32 nameLength = ReadU32(record + 7);
    if (nameLength == 0 || nameLength >= size - kRecordHeaderSize || record[kRecordHeaderSize + nameLength - 1] != 0)
        return;
    const String modelName(reinterpret_cast<const char*>(record + kRecordHeaderSize));
    uint32 cursor = kRecordHeaderSize + nameLength;
    const uint32 count = record[cursor++];
    for (uint32 i = 0; i < count; ++i)
        if (!ReadArgument(record, size, cursor, arguments[i]))
            return;
    if (count == 0 || arguments[0].GetType() != AIVariable::kTypeString)
        return;

    AIController* controller = pfnResolver ? pfnResolver(kind, target, pResolverData) : nullptr;
    AIInstance* instance = controller ? controller->FindInstance(modelName) : nullptr;
    if (instance)
        instance->CallHandler(arguments[0].GetStringValue(), arguments + 1, count - 1);
}

void MessageManager::MoveDueMessages(float frameTime)
{
    oRemainingDelayed.SetDataSize(0);
    const uint32 size = oDelayedQueue.GetDataSize();
    for (uint32 position = 0; position < size;)
    {
        uint8* entry = oDelayedQueue.GetData() + position;
        const uint32 recordSize = ReadU16(entry + kDelayPrefixSize);
        const float remaining = ReadFloat(entry) - frameTime;
        position += kDelayPrefixSize + recordSize;
        if (remaining <= 0.0f)
        {
            if (!Append(oImmediateQueue, recordSize, entry + kDelayPrefixSize))
                Log::Warning(5, "Delayed AI message dropped : not enough memory");
            continue;
        }
        WriteFloat(entry, remaining);
        if (!Append(oRemainingDelayed, kDelayPrefixSize + recordSize, entry))
            Log::Warning(5, "Delayed AI message dropped : not enough memory");
    }
    oDelayedQueue.SetDataSize(0);
    Append(oDelayedQueue, oRemainingDelayed.GetDataSize(), oRemainingDelayed.GetData());
}

void MessageManager::RetargetRecords(CommandBuffer& queue, uint32 prefix, uint8 kind, uint32 from, uint32 to)
{
    for (uint32 position = 0; position < queue.GetDataSize();)
    {
        uint8* record = queue.GetData() + position + prefix;
        if (record[2] == kind && ReadU32(record + 3) == from)
            WriteU32(record + 3, to);
        position += prefix + ReadU16(record);
    }
}

void MessageManager::ForgetObject(uint32 objectID)
{
    RetargetRecords(oImmediateQueue, 0, kKindObjectEvent, objectID, 0);
    RetargetRecords(oDelayedQueue, kDelayPrefixSize, kKindObjectEvent, objectID, 0);
}

void MessageManager::ChangeUserID(uint32 oldID, uint32 newID)
{
    RetargetRecords(oImmediateQueue, 0, kKindUserEvent, oldID, newID);
    RetargetRecords(oDelayedQueue, kDelayPrefixSize, kKindUserEvent, oldID, newID);
}

bool MessageManager::IsForScene(const uint8* record, const Scene* scene) const
{
    if (record[2] != kKindObjectEvent || !pfnResolver)
        return false;
    const AIController* controller = pfnResolver(record[2], ReadU32(record + 3), pResolverData);
    const Object* object = controller ? controller->GetObject() : nullptr;
    return object && object->GetScene() == scene;
}

// The queue keeps the records of other targets in their order; the scene's go to the stash, with the
// delay they had left (0 from the immediate queue).
void MessageManager::ParkRecords(CommandBuffer& queue, uint32 prefix, CommandBuffer& stash, const Scene* scene)
{
    oRemainingDelayed.SetDataSize(0);
    const uint8 noDelay[kDelayPrefixSize] = {};
    for (uint32 position = 0; position < queue.GetDataSize();)
    {
        const uint8* entry = queue.GetData() + position;
        const uint32 recordSize = ReadU16(entry + prefix);
        position += prefix + recordSize;
        if (!IsForScene(entry + prefix, scene))
            Append(oRemainingDelayed, prefix + recordSize, entry);
        else if (!((prefix || Append(stash, kDelayPrefixSize, noDelay)) && Append(stash, prefix + recordSize, entry)))
            Log::Warning(5, "Paused scene message dropped : not enough memory");
    }
    queue.SetDataSize(0);
    Append(queue, oRemainingDelayed.GetDataSize(), oRemainingDelayed.GetData());
}

bool MessageManager::ExtractSceneMessages(CommandBuffer& stash, const Scene* scene)
{
    stash.SetDataSize(0);
    if (iNesting)
        return false;
    ParkRecords(oImmediateQueue, 0, stash, scene);
    ParkRecords(oDelayedQueue, kDelayPrefixSize, stash, scene);
    return true;
}

bool MessageManager::RestoreSceneMessages(CommandBuffer& stash)
{
    const bool restored = Append(oDelayedQueue, stash.GetDataSize(), stash.GetData());
    if (!restored)
        Log::Warning(5, "Paused scene messages dropped : not enough memory");
    stash.SetDataSize(0);
    return restored;
}
}
