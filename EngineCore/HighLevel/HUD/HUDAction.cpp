#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kObjectSize = sizeof(uintptr_t);

float FloatOfBits(uint32 bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
}

bool HUDAction::BeginCommand(uint32 code)
{
    const uint8 byte = uint8(code);
    AddData(1, &byte);
    bCommandOpen = true;
    return true;
}

bool HUDAction::PushCommandArgument(uint32 kind, uintptr_t value)
{
    if (!bCommandOpen)
    {
        Log::Message(LogCategory::kScripting, "HUD : Trying to push an argument into a locked action...");
        return false;
    }
    uint8 bytes[1 + 4 + kObjectSize];
    switch (kind)
    {
    case kValueBoolean:
        bytes[0] = kTagU8;
        bytes[1] = value ? 1 : 0;
        AddData(2, bytes);
        break;
    case kValueNumber:
    {
        const uint32 bits = uint32(value);
        bytes[0] = kTagFloat;
        for (uint32 i = 0; i < 4; ++i)
            bytes[1 + i] = uint8(bits >> (8 * i));
        AddData(5, bytes);
        break;
    }
    case kValueString:
    {
        const char* text = reinterpret_cast<const char*>(value);
        const size_t length = text ? std::strlen(text) : 0;
        // The count is 32 bits wide; no text from a script comes near it.
        const uint32 count = text && length < 0xFFFFFFFFu ? uint32(length + 1) : 0;
        bytes[0] = kTagString;
        for (uint32 i = 0; i < 4; ++i)
            bytes[1 + i] = uint8(count >> (8 * i));
        if (ReserveDoubling(GetDataSize() + 5 + count))
        {
            AddData(5, bytes);
            AddData(count, text);
        }
        break;
    }
    case kValueObject:
        bytes[0] = kTagObject;
        for (uint32 i = 0; i < kObjectSize; ++i)
            bytes[1 + i] = uint8(uint64(value) >> (8 * i));
        AddData(1 + kObjectSize, bytes);
        break;
    default:
        break;
    }
    return true;
}

bool HUDAction::PushCommandRuntimeArgument(uint32 code)
{
    if (!bCommandOpen)
    {
        Log::Message(LogCategory::kScripting, "HUD : Trying to push an argument into a locked action...");
        return false;
    }
    const uint8 bytes[2] = {kTagRuntimeValue, uint8(code)};
    AddData(2, bytes);
    return true;
}

void HUDAction::EndCommand()
{
    const uint8 end = kEndByte;
    AddData(1, &end);
    bCommandOpen = false;
}

// Past the end a read takes the first byte, so a program read out of step stays in its buffer.
uint8 HUDAction::PeekByte() const
{
    const uint32 position = GetReadPosition();
    return position < GetDataSize() ? GetData()[position] : GetData()[0];
}

uint8 HUDAction::ReadByte()
{
    const uint8 byte = PeekByte();
    SetReadPosition(GetReadPosition() + 1);
    return byte;
}

uint64 HUDAction::ReadPayload(uint32 size)
{
    uint64 value = 0;
    const uint32 position = GetReadPosition();
    // Inside the program the bytes are taken as they lie; only a payload cut by the end needs the
    // byte reads that wrap.
    if (position < GetDataSize() && GetDataSize() - position >= size)
    {
        const uint8* bytes = GetData() + position;
        for (uint32 i = 0; i < size; ++i)
            value |= uint64(bytes[i]) << (8 * i);
        SetReadPosition(position + size);
        return value;
    }
    for (uint32 i = 0; i < size; ++i)
        value |= uint64(ReadByte()) << (8 * i);
    return value;
}

float HUDAction::CommandRead_Number()
{
    switch (ReadByte())
    {
    case kTagU8:
    case kTagBool:
        return float(ReadByte());
    case kTagS8:
        return float(int8(ReadByte()));
    case kTagS16:
        return float(int16(uint16(ReadPayload(2))));
    case kTagU16:
        return float(uint16(ReadPayload(2)));
    case kTagS32:
        return float(int32(uint32(ReadPayload(4))));
    case kTagU32:
        return float(uint32(ReadPayload(4)));
    case kTagFloat:
        return FloatOfBits(uint32(ReadPayload(4)));
    case kTagString:
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_String();
        return 0.0f;
    case kTagObject:
        ReadPayload(kObjectSize);
        return 0.0f;
    case kTagRuntimeValue:
        return ReadRuntimeNumber();
    default:
        return 0.0f;
    }
}

bool HUDAction::CommandRead_Boolean()
{
    switch (ReadByte())
    {
    case kTagU8:
    case kTagBool:
        return ReadByte() != 0;
    case kTagS8:
        ReadByte();
        return false;
    case kTagS16:
        ReadPayload(2);
        return false;
    case kTagU16:
        return ReadPayload(2) != 0;
    case kTagS32:
        ReadPayload(4);
        return false;
    case kTagU32:
        return ReadPayload(4) != 0;
    case kTagFloat:
        return FloatOfBits(uint32(ReadPayload(4))) > 0.0f;
    case kTagRuntimeValue:
        return ReadRuntimeBoolean();
    default:
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_Unknown();
        return false;
    }
}

const char* HUDAction::CommandRead_String()
{
    const uint8 tag = ReadByte();
    if (tag == kTagRuntimeValue)
        return ReadRuntimeString();
    if (tag != kTagString)
    {
        // An object's address is no text: it reads as none rather than as the bytes it points to.
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_Unknown();
        return nullptr;
    }
    const uint32 count = uint32(ReadPayload(4));
    const uint32 position = GetReadPosition();
    const uint32 left = position < GetDataSize() ? GetDataSize() - position : 0;
    // A count that leaves the program, or a text without its terminator, ends the reading there.
    if (count > left || (count && GetData()[position + count - 1] != 0))
    {
        SetReadPosition(GetDataSize());
        return nullptr;
    }
    SetReadPosition(position + count);
    return count ? reinterpret_cast<const char*>(GetData() + position) : nullptr;
}

void* HUDAction::CommandRead_Pointer()
{
    const uint8 tag = ReadByte();
    if (tag == kTagObject)
        return reinterpret_cast<void*>(uintptr_t(ReadPayload(kObjectSize)));
    if (tag == kTagRuntimeValue)
        return ReadRuntimePointer();
    SetReadPosition(GetReadPosition() - 1);
    if (tag == kTagString)
        return const_cast<char*>(CommandRead_String());
    CommandRead_Unknown();
    return nullptr;
}

void HUDAction::CommandRead_Unknown()
{
    switch (ReadByte())
    {
    case kTagU8:
    case kTagS8:
    case kTagBool:
    case kTagRuntimeValue:
        ReadByte();
        break;
    case kTagS16:
    case kTagU16:
        ReadPayload(2);
        break;
    case kTagS32:
    case kTagU32:
    case kTagFloat:
        ReadPayload(4);
        break;
    case kTagString:
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_String();
        break;
    case kTagObject:
        ReadPayload(kObjectSize);
        break;
    default:
        break;
    }
}

const HUDAction::Value* HUDAction::GetRuntimeSlot(uint8 code) const
{
    if (code >= kRuntimeCallArgument0 && code < kRuntimeCallArgument0 + kCallArgumentCount)
        return &aValues[code - kRuntimeCallArgument0];
    if (code >= kRuntimeRegister0 && code < kRuntimeRegister0 + kRegisterCount)
        return &aValues[kCallArgumentCount + code - kRuntimeRegister0];
    return nullptr;
}

float HUDAction::ReadRuntimeNumber()
{
    const uint8 code = ReadByte();
    if (const Value* slot = GetRuntimeSlot(code))
    {
        float value = 0.0f;
        if (slot->iKind == kValueNumber && slot->oBytes.GetDataSize() >= 4)
            std::memcpy(&value, slot->oBytes.GetData(), 4);
        return value;
    }
    if (!pTree)
        return 0.0f;
    switch (code)
    {
    case kRuntimeLastClickedScreenPointX:
        return pTree->GetButtonPressPosition(0).x * 1000.0f;
    case kRuntimeLastClickedScreenPointY:
        return pTree->GetButtonPressPosition(0).y * 1000.0f;
    case kRuntimeCurrentCursorScreenPointX:
        return pTree->GetCursorPosition().x;
    case kRuntimeCurrentCursorScreenPointY:
        return pTree->GetCursorPosition().y;
    case kRuntimePreviousCursorX:
        return pTree->GetPreviousCursorPosition().x;
    case kRuntimePreviousCursorY:
        return pTree->GetPreviousCursorPosition().y;
    default:
        return 0.0f;
    }
}

bool HUDAction::ReadRuntimeBoolean()
{
    const Value* slot = GetRuntimeSlot(ReadByte());
    return slot && slot->iKind == kValueBoolean && slot->oBytes.GetDataSize() && slot->oBytes.GetData()[0] != 0;
}

const char* HUDAction::ReadRuntimeString()
{
    const Value* slot = GetRuntimeSlot(ReadByte());
    return slot && slot->iKind == kValueString && slot->oBytes.GetDataSize() ? reinterpret_cast<const char*>(slot->oBytes.GetData()) : nullptr;
}

void* HUDAction::ReadRuntimePointer()
{
    const uint8 code = ReadByte();
    if (const Value* slot = GetRuntimeSlot(code))
    {
        uintptr_t address = 0;
        if (slot->iKind == kValueObject && slot->oBytes.GetDataSize() >= kObjectSize)
            std::memcpy(&address, slot->oBytes.GetData(), kObjectSize);
        return reinterpret_cast<void*>(address);
    }
    HUDUser* user = pTree ? pTree->GetUser() : nullptr;
    if (!user)
        return nullptr;
    switch (code)
    {
    case kRuntimeCurrentUserMainObject:
        return user->GetHUDMainObject();
    case kRuntimeCurrentUserMainCamera:
        return user->GetHUDMainCamera();
    case kRuntimeCurrentUser:
        return user;
    default:
        return nullptr;
    }
}

void HUDAction::ClearCallArguments()
{
    for (uint32 i = 0; i < iCallArgumentCount; ++i)
        aValues[i].iKind = kValueNone;
    iCallArgumentCount = 0;
}

bool HUDAction::AddCallArgument(uint8 kind, const void* bytes, uint32 count)
{
    if (iCallArgumentCount >= kCallArgumentCount)
        return false;
    StoreValue(aValues[iCallArgumentCount++], kind, bytes, count);
    return true;
}
}
