#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"

#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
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

// The result's pieces in order: what the format's runs and short items make, copied into `sItems`,
// and long argument texts, referred to where they lie. Its length is checked against what the
// script's byte limit leaves as it grows, and only a result within it is gathered, in one block.
class Pieces
{
public:
    // False, logged, when the piece would take the result past the bound or its memory cannot be had.
    bool Add(const char* text, uint64 length, bool refer)
    {
        if (!length)
            return true;
        if (!ScriptByteBound::Admits("string.format", iLength + length))
            return false;
        iLength += length;
        if (refer)
            return Push({text, length});
        const uint64 held = sItems.GetCharCount();
        sItems.AddData(uint32(length), text);
        if (sItems.GetCharCount() != held + length)
            return Failed();
        // Copied pieces that follow one another are one.
        if (const uint32 count = aPieces.GetCount(); count && !aPieces[count - 1].pText)
        {
            aPieces[count - 1].iLength += length;
            return true;
        }
        return Push({nullptr, length});
    }
    bool MoveTo(String& result)
    {
        result.Empty();
        // Most results refer to no argument: they are all in `sItems` already.
        if (aPieces.GetCount() <= 1 && iLength == sItems.GetCharCount())
        {
            result = static_cast<String&&>(sItems);
            return true;
        }
        if (!result.Reserve(iLength + 1))
            return Failed();
        const char* copied = sItems.GetBuffer();
        for (uint32 i = 0; i < aPieces.GetCount(); ++i)
        {
            const Piece& piece = aPieces[i];
            result.AddData(uint32(piece.iLength), piece.pText ? piece.pText : copied);
            if (!piece.pText)
                copied += piece.iLength;
        }
        return true;
    }

private:
    // Null for the next bytes of `sItems`.
    struct Piece
    {
        const char* pText;
        uint64 iLength;
    };

    bool Push(const Piece& piece) { return aPieces.Add(piece) != kNotFound || Failed(); }
    static bool Failed()
    {
        Log::Warning(LogCategory::kScripting, "string.format: not enough memory for its result");
        return false;
    }

    Array<Piece, kMemoryTagStrings> aPieces;
    String sItems;
    uint64 iLength = 0;
};

// Appends what one item makes of argument `index`.
bool FormatItem(const Item& item, const ScriptArguments& arguments, uint32 index, Pieces& result)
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
            return result.Add(text.pText, length, true);
        std::snprintf(buffer, sizeof(buffer), item.aFormat, text.pText);
        break;
    }
    default: Log::Warning(LogCategory::kScripting, "invalid option to `format'"); break;
    }
    return result.Add(buffer, std::strlen(buffer), false);
}
}

bool AIScriptAPI_String::Format(const char* format, const ScriptArguments& arguments, String& result)
{
    Pieces pieces;
    uint32 items = 0;
    for (const char* text = format; *text;)
    {
        if (*text != '%')
        {
            const char* run = text;
            while (*text && *text != '%')
                ++text;
            if (!pieces.Add(run, uint64(text - run), false))
                return false;
            continue;
        }
        if (text[1] == '%')
        {
            if (!pieces.Add("%", 1, false))
                return false;
            text += 2;
            continue;
        }
        Item item;
        text = ScanItem(text, item);
        const uint32 index = items++;
        if (!item.bTooLong && item.cLetter && !FormatItem(item, arguments, index, pieces))
            return false;
    }
    return pieces.MoveTo(result);
}
}
