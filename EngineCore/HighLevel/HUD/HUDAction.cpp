/*
 * Writes and reads back a byte program of HUD commands: a code byte, tagged arguments, then an end
 * byte. Writing goes through BeginCommand, the pushes and EndCommand; a piece that does not fit
 * takes the buffer back to the command's start and the rest of that command is ignored, so a
 * refusal leaves no half-written command. Reading moves one position through the same buffer, and
 * the CommandRead_ methods each take one argument, giving a default for a tag they cannot convert.
 * A runtime tag stands for a value looked up at reading time, in aValues or the HUD tree.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// An object argument's payload: its kind byte, then its identity's eight bytes.
constexpr uint32 kIdentitySize = 8;

// Copying the bytes reinterprets them without breaking the aliasing rules: 0x3F800000 gives 1.0.
float FloatOfBits(uint32 bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// These objects are identified by their address, widened to 64 bits; null gives the default name.
template <typename T>
HUDAction::ObjectName NameOf(uint8 kind, const T* object)
{
    return object ? HUDAction::ObjectName{kind, uint64(reinterpret_cast<uintptr_t>(object))} : HUDAction::ObjectName{};
}
}

HUDAction::ObjectName HUDAction::ObjectName::Of(const HUDElement* component) { return NameOf(ScriptHandleTable::kKindHUDComponent, component); }
HUDAction::ObjectName HUDAction::ObjectName::Of(const HUDAction* action) { return NameOf(ScriptHandleTable::kKindHUDAction, action); }
HUDAction::ObjectName HUDAction::ObjectName::Of(const HUDTimer* timer) { return NameOf(ScriptHandleTable::kKindHUDTimer, timer); }

HUDAction::ObjectName HUDAction::ObjectName::Of(const Object* object)
{
    if (!object)
        return {};
    uint32 sceneID = 0, objectID = 0;
    AIVariable::GetObjectIDs(object, sceneID, objectID);
    // The scene is widened before the shift, or its bits would be lost: scene 2 with object 5
    // gives 0x0000000200000005.
    return {ScriptHandleTable::kKindObject, uint64(sceneID) << 32 | objectID};
}

HUDAction::ObjectName HUDAction::ObjectName::OfUser(uint32 userID) { return {ScriptHandleTable::kKindUser, userID}; }

// Makes sure that `count` more bytes fit, growing the buffer if needed. The sums are 64 bits wide
// so that they cannot wrap before the limit is checked. With a capacity of 64 and 60 bytes used,
// 10 more grow it to 128, while 100 more grow it to exactly 160.
bool HUDAction::MakeRoom(uint64 count)
{
    const uint64 size = uint64(GetDataSize()) + count;
    if (size <= GetCapacity())
        return true;
    // Doubling, as the buffer grows by itself, so that a program written byte by byte is not copied
    // whole at each command.
    const uint64 grown = size > uint64(GetCapacity()) * 2 ? size : uint64(GetCapacity()) * 2;
    if (grown <= 0xFFFFFFFFu - kBlockHeaderSize && Reserve(uint32(grown)))
    {
        // A growth that succeeds ends the run of refusals, so the next refusal is logged again.
        bRefusalLogged = false;
        return true;
    }
    // One line for a run of refusals: a script may go on writing for a long time.
    if (!bRefusalLogged)
        ScriptBlockCharge::LogRefused("a HUD action's commands", grown);
    bRefusalLogged = true;
    return false;
}

// Adds a piece and an optional tail as one step, so that a string's header is not left without its
// text. After a refusal, later pieces of the same command are turned away even if they would fit,
// since they would otherwise follow a missing one.
bool HUDAction::AppendToCommand(uint32 count, const void* bytes, uint32 tailCount, const void* tail)
{
    if (bCommandRefused)
        return false;
    if (MakeRoom(uint64(count) + tailCount) && AddData(count, bytes) && AddData(tailCount, tail))
        return true;
    // Drops everything the command has written so far, its code byte included.
    SetDataSize(iCommandStart);
    bCommandRefused = true;
    return false;
}

bool HUDAction::IsOpenForArguments() const
{
    // A refused command still counts as open, so its remaining pushes fail without this message.
    if (!bCommandOpen)
        Log::Message(LogCategory::kScripting, "HUD : Trying to push an argument into a locked action...");
    return bCommandOpen;
}

bool HUDAction::BeginCommand(uint32 code)
{
    const uint8 byte = uint8(code);
    // Noted before the code byte is written, so that a rollback removes that byte too. Only the
    // low eight bits of the code are stored.
    iCommandStart = GetDataSize();
    bCommandRefused = false;
    bCommandOpen = true;
    return AppendToCommand(1, &byte);
}

bool HUDAction::PushCommandArgument(uint32 kind, uintptr_t value)
{
    if (!IsOpenForArguments())
        return false;
    uint8 bytes[1 + 4];
    switch (kind)
    {
    case kValueBoolean:
        bytes[0] = kTagU8;
        bytes[1] = value ? 1 : 0;
        return AppendToCommand(2, bytes);
    case kValueNumber:
    {
        // The low 32 bits of `value` are the float's bit pattern, not a whole number to convert.
        // They are written lowest byte first, as ReadPayload expects: 1.0 is stored as 00 00 80
        // 3F.
        const uint32 bits = uint32(value);
        bytes[0] = kTagFloat;
        for (uint32 i = 0; i < 4; ++i)
            bytes[1 + i] = uint8(bits >> (8 * i));
        return AppendToCommand(5, bytes);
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
        return AppendToCommand(5, bytes, count, text);
    }
    default:
        return true;
    }
}

bool HUDAction::PushCommandArgument(const ObjectName& object)
{
    if (!IsOpenForArguments())
        return false;
    uint8 bytes[2 + kIdentitySize];
    bytes[0] = kTagObject;
    bytes[1] = object.iKind;
    // Lowest byte first, whatever the processor's own order, to match ReadPayload.
    for (uint32 i = 0; i < kIdentitySize; ++i)
        bytes[2 + i] = uint8(object.iIdentity >> (8 * i));
    return AppendToCommand(2 + kIdentitySize, bytes);
}

bool HUDAction::PushCommandRuntimeArgument(uint32 code)
{
    if (!IsOpenForArguments())
        return false;
    // Only the code is stored; the value is looked up each time the program is read, so it may
    // differ between runs.
    const uint8 bytes[2] = {kTagRuntimeValue, uint8(code)};
    return AppendToCommand(2, bytes);
}

void HUDAction::EndCommand()
{
    const uint8 end = kEndByte;
    // A command without its beginning ends nothing of its own: its byte stands alone.
    if (!bCommandOpen)
        iCommandStart = GetDataSize();
    // After a refusal this adds nothing, because the flag is still set; clearing the flags first
    // would leave a lone end byte.
    AppendToCommand(1, &end);
    bCommandOpen = false;
    bCommandRefused = false;
}

// Past the end a read takes the first byte, so a program read out of step stays in its buffer.
uint8 HUDAction::PeekByte() const
{
    const uint32 position = GetReadPosition();
    return position < GetDataSize() ? GetData()[position] : GetData()[0];
}

uint8 HUDAction::ReadByte()
{
    // The position moves on even past the end, so callers that step back by one return to where
    // the tag was read.
    const uint8 byte = PeekByte();
    SetReadPosition(GetReadPosition() + 1);
    return byte;
}

// Puts `size` bytes together, lowest first: 34 12 gives 0x1234. The result is unsigned; callers
// narrow it to the tag's width before giving it a sign.
uint64 HUDAction::ReadPayload(uint32 size)
{
    uint64 value = 0;
    // The position is tested first, because the subtraction would wrap if it lay past the end.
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

// Reads one argument as a number, whatever its tag. Text and objects give 0, but their bytes are
// still consumed so that the next read starts at a tag.
float HUDAction::CommandRead_Number()
{
    switch (ReadByte())
    {
    case kTagU8:
    case kTagBool:
        return float(ReadByte());
    case kTagS8:
        // The cast to int8 restores the sign: the byte 0xFF gives -1, not 255.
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
        // CommandRead_String reads the tag itself, so the position goes back onto it.
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_String();
        return 0.0f;
    case kTagObject:
        ReadByte();
        ReadPayload(kIdentitySize);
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
        // Only a number above zero is true: 0.5 is, while -1 and NaN are not.
        return FloatOfBits(uint32(ReadPayload(4))) > 0.0f;
    case kTagRuntimeValue:
        return ReadRuntimeBoolean();
    default:
        // Text, objects and unknown tags are false; going back to the tag lets CommandRead_Unknown
        // skip the whole argument.
        SetReadPosition(GetReadPosition() - 1);
        CommandRead_Unknown();
        return false;
    }
}

// The text returned lies inside the program or a value slot and is not a copy, so it must not be
// used after that buffer changes or moves.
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
        // Nothing after a broken text can be located, so the position goes to the end.
        SetReadPosition(GetDataSize());
        return nullptr;
    }
    SetReadPosition(position + count);
    return count ? reinterpret_cast<const char*>(GetData() + position) : nullptr;
}

HUDAction::ObjectName HUDAction::CommandRead_Object()
{
    const uint8 tag = ReadByte();
    if (tag == kTagObject)
    {
        ObjectName name;
        name.iKind = ReadByte();
        name.iIdentity = ReadPayload(kIdentitySize);
        return name;
    }
    if (tag == kTagRuntimeValue)
        return ReadRuntimeObject();
    // A text is no object: it reads as none.
    SetReadPosition(GetReadPosition() - 1);
    CommandRead_Unknown();
    return {};
}

// Skips one argument by the size its tag implies. An unknown tag has no known size, so only the
// tag byte is consumed.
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
        ReadByte();
        ReadPayload(kIdentitySize);
        break;
    default:
        break;
    }
}

// Maps a runtime code to its slot in aValues, where the call arguments come first and the
// registers follow: the code kRuntimeRegister0 + 2 gives index kCallArgumentCount + 2. Null means
// that the code names no slot, and callers may then try the tree.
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
        // A slot of another kind reads as 0 rather than having its bytes taken for a float.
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
    // The code byte is consumed even when there is no such slot, which keeps the reading in step.
    return slot && slot->iKind == kValueBoolean && slot->oBytes.GetDataSize() && slot->oBytes.GetData()[0] != 0;
}

const char* HUDAction::ReadRuntimeString()
{
    const Value* slot = GetRuntimeSlot(ReadByte());
    return slot && slot->iKind == kValueString && slot->oBytes.GetDataSize() ? reinterpret_cast<const char*>(slot->oBytes.GetData()) : nullptr;
}

HUDAction::ObjectName HUDAction::ReadRuntimeObject()
{
    const uint8 code = ReadByte();
    if (const Value* slot = GetRuntimeSlot(code))
    {
        ObjectName name;
        // Copied out because the slot holds plain bytes, which need not be aligned for an
        // ObjectName. A slot of another kind gives the default name.
        if (slot->iKind == kValueObject && slot->oBytes.GetDataSize() >= sizeof(ObjectName))
            std::memcpy(&name, slot->oBytes.GetData(), sizeof(ObjectName));
        return name;
    }
    // The remaining codes need a tree with a user; without either they name no object.
    const HUDUser* user = pTree ? pTree->GetUser() : nullptr;
    if (!user)
        return {};
    switch (code)
    {
    case kRuntimeCurrentUserMainObject:
        return ObjectName::Of(user->GetHUDMainObject());
    case kRuntimeCurrentUserMainCamera:
        return ObjectName::Of(user->GetHUDMainCamera());
    case kRuntimeCurrentUser:
        return ObjectName::OfUser(user->GetHUDUserID());
    default:
        return {};
    }
}

void HUDAction::ClearCallArguments()
{
    // Marking the kind is enough, since the readers check it before they touch the bytes. The
    // registers lie after the arguments and keep their values between calls.
    for (uint32 i = 0; i < iCallArgumentCount; ++i)
        aValues[i].iKind = kValueNone;
    iCallArgumentCount = 0;
}

// Arguments fill the slots in the order they are added, so the first is read back by the code
// kRuntimeCallArgument0. One too many is turned away, which keeps it from overwriting the first
// register.
bool HUDAction::AddCallArgument(uint8 kind, const void* bytes, uint32 count)
{
    if (iCallArgumentCount >= kCallArgumentCount)
        return false;
    StoreValue(aValues[iCallArgumentCount++], kind, bytes, count);
    return true;
}
}
