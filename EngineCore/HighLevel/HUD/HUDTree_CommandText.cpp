#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <bit>

namespace Quorin::EngineCore
{
namespace
{
// Payload kinds of the text form.
enum TextKind : uint32
{
    kTextNumber = 1,
    kTextString = 2,
    kTextBoolean = 3,
    kTextComponent = 4,
    kTextTimer = 5,
    kTextAction = 6,
    kTextNumberToo = 7,
    kTextRuntime = 8,
};
constexpr uint32 kMaxTextBytes = 1023;
constexpr uint32 kMaxNumberCharacters = 16;

// Reads decimal digits at `at`, stopping at the first other character; a value past 32 bits stays at
// the bound, so that a length that large is past any text.
uint32 ReadDecimal(const char* text, uint32 length, uint32& at)
{
    uint64 value = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10 + uint32(text[at] - '0') < 0xFFFFFFFFu ? value * 10 + uint32(text[at] - '0') : 0xFFFFFFFFu;
    return uint32(value);
}

bool Expect(const char* text, uint32 length, uint32& at, char c)
{
    if (at >= length || text[at] != c)
        return false;
    ++at;
    return true;
}
}

void HUDTree::WriteCommandText(HUDAction& action, const String& text, const String& prefix) const
{
    const char* bytes = text.GetBuffer();
    const uint32 length = text.GetCharCount();
    uint32 at = 0;
    uint32 code = 0;
    // A text without "<" has code 0, which the interpreter skips.
    if (Expect(bytes, length, at, '<'))
    {
        code = ReadDecimal(bytes, length, at);
        if (!Expect(bytes, length, at, '>'))
            at = length;
    }
    else
        at = length;
    if (!action.BeginCommand(code))
        return;
    // A malformed argument ends the scan: what came before it stays.
    while (at < length && Expect(bytes, length, at, '<'))
    {
        const uint32 kind = ReadDecimal(bytes, length, at);
        if (!Expect(bytes, length, at, ','))
            break;
        const uint32 size = ReadDecimal(bytes, length, at);
        if (!Expect(bytes, length, at, '>') || size > length - at)
            break;
        const char* payload = bytes + at;
        at += size;
        switch (kind)
        {
        case kTextNumber:
        case kTextNumberToo:
        {
            // An empty payload reads as 0; a malformed number pushes nothing.
            float number = 0.0f;
            if (!size || String::ParseFloat(payload, size < kMaxNumberCharacters ? size : kMaxNumberCharacters, false, &number))
                action.PushCommandArgument(HUDAction::kValueNumber, std::bit_cast<uint32>(number));
            break;
        }
        case kTextString:
        {
            String value;
            value.AddData(size < kMaxTextBytes ? size : kMaxTextBytes, payload);
            action.PushCommandArgument(HUDAction::kValueString, reinterpret_cast<uintptr_t>(value.GetBuffer()));
            break;
        }
        case kTextBoolean:
        {
            uint32 digits = 0;
            action.PushCommandArgument(HUDAction::kValueBoolean, ReadDecimal(payload, size, digits) != 0);
            break;
        }
        case kTextComponent:
        case kTextTimer:
        case kTextAction:
        {
            // A composed tag past the longest text names nothing.
            HUDAction::ObjectName object;
            if (prefix.GetCharCount() + size <= kMaxTextBytes)
            {
                String tag(prefix);
                tag.AddData(size, payload);
                object = kind == kTextComponent ? HUDAction::ObjectName::Of(GetComponent(tag))
                         : kind == kTextTimer   ? HUDAction::ObjectName::Of(GetTimer(tag))
                                                : HUDAction::ObjectName::Of(GetAction(tag));
            }
            action.PushCommandArgument(object);
            break;
        }
        case kTextRuntime:
        {
            uint32 digits = 0;
            action.PushCommandRuntimeArgument(ReadDecimal(payload, size, digits));
            break;
        }
        default:
            break;
        }
    }
    action.EndCommand();
}
}
