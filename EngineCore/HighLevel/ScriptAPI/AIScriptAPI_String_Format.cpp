#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"

#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Texts at least this long are appended whole by an "s" item without a precision.
constexpr uint32 kShortTextLimit = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One item's text, from its "%" to its letter, never longer than the limit.
struct Item
{
    char aFormat[AIScriptAPI_String::kFormatItemTextLimit + 1] = {};
    bool bPrecision = false;
    bool bTooLong = false;
    char cLetter = 0;
};

// Scans the item at `text` (its "%"); returns where the text goes on after its letter.
const char* ScanItem(const char* text, Item& item)
{
    const char* start = text++;
    while (*text && std::strchr("-+ #0", *text))
        ++text;
    for (int i = 0; i < 2 && IsDigit(*text); ++i)
        ++text;
    if (*text == '.')
    {
        item.bPrecision = true;
        ++text;
        for (int i = 0; i < 2 && IsDigit(*text); ++i)
            ++text;
    }
    if (IsDigit(*text))
        Log::Warning(LogCategory::kScripting, "invalid format (width or precision too long)");
    // A "%" that runs into the end of the format has no letter.
    item.cLetter = *text;
    const uint64 length = uint64(text - start) + (*text ? 1 : 0);
    if (length > AIScriptAPI_String::kFormatItemTextLimit)
    {
        Log::Warning(LogCategory::kScripting, "invalid format (too long)");
        item.bTooLong = true;
    }
    else
        std::memcpy(item.aFormat, start, length);
    return *text ? text + 1 : text;
}

// Appends `count` bytes of `data`; false, the result as it was, when they would take it past what
// the script's byte limit leaves.
bool Append(String& result, const char* data, uint64 count)
{
    if (!ScriptByteBound::Admits("string.format", uint64(result.GetCharCount()) + count))
        return false;
    result.AddData(uint32(count), data);
    return true;
}

// Appends what one item makes of argument `index`.
bool FormatItem(const Item& item, const ScriptArguments& arguments, uint32 index, String& result)
{
    char buffer[AIScriptAPI_String::kFormatItemSize];
    buffer[0] = 0;
    const bool present = index < arguments.GetCount();
    const float number = present ? arguments.GetNumber(index) : 0.0f;
    switch (item.cLetter)
    {
    case 'c':
    case 'd':
    case 'i': std::snprintf(buffer, sizeof(buffer), item.aFormat, int(ScriptValues::ToInt32(number))); break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': std::snprintf(buffer, sizeof(buffer), item.aFormat, unsigned(ScriptValues::ToUInt32(number))); break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': std::snprintf(buffer, sizeof(buffer), item.aFormat, double(number)); break;
    case 's':
    {
        const ScriptArguments::Type type = present ? arguments.GetType(index) : ScriptArguments::kTypeNil;
        if (type != ScriptArguments::kTypeString && type != ScriptArguments::kTypeNumber)
            break;
        const ScriptText text = arguments.GetText(index);
        if (const size_t length = std::strlen(text.pText); !item.bPrecision && length >= kShortTextLimit)
            return Append(result, text.pText, length);
        std::snprintf(buffer, sizeof(buffer), item.aFormat, text.pText);
        break;
    }
    default: Log::Warning(LogCategory::kScripting, "invalid option to `format'"); break;
    }
    return Append(result, buffer, std::strlen(buffer));
}
}

bool AIScriptAPI_String::Format(const char* format, const ScriptArguments& arguments, String& result)
{
    result.Empty();
    uint32 items = 0;
    for (const char* text = format; *text;)
    {
        if (*text != '%')
        {
            const char* run = text;
            while (*text && *text != '%')
                ++text;
            if (!Append(result, run, uint64(text - run)))
                return false;
            continue;
        }
        if (text[1] == '%')
        {
            if (!Append(result, "%", 1))
                return false;
            text += 2;
            continue;
        }
        Item item;
        text = ScanItem(text, item);
        const uint32 index = items++;
        if (!item.bTooLong && item.cLetter && !FormatItem(item, arguments, index, result))
            return false;
    }
    return true;
}
}
