#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_StringLibrary.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Base64.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/MD5.h"
#include "EngineCore/LowLevel/Foundation/SHA1.h"
#include "EngineCore/LowLevel/Foundation/StringEncoding.h"
#include "EngineCore/LowLevel/Foundation/StringPattern.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore
{
namespace
{
namespace StringPackage
{
// A text read up to its first NUL, as every function of the package reads its texts.
struct Text
{
    const char* pText;
    uint32 iLength;

    explicit Text(const ScriptText& text) : pText(text.pText), iLength(uint32(strnlen(text.pText, text.iLength))) {}
    String ToString() const
    {
        String text;
        text.AddData(iLength, pText);
        return text;
    }
};

bool IsEmpty(ScriptText text) { return Text(text).iLength == 0; }
uint32 GetLength(ScriptText text) { return Text(text).iLength; }

ScriptDefaulted<int32, AIScriptMinusOne> GetByte(ScriptText text, uint32 index)
{
    const Text read(text);
    return {index < read.iLength ? int32(int8(read.pText[index])) : -1};
}

// The functions whose results grow with what a script gives them answer nil, logged, for a result
// that would pass what the script's byte limit leaves (`ScriptByteBound`).
using BoundedText = ScriptOptional<String>;

BoundedText Format(ScriptText format, ScriptArguments arguments)
{
    BoundedText result;
    result.bPresent = AIScriptAPI_String::Format(Text(format).pText, arguments, result.oValue);
    return result;
}

BoundedText Replace(ScriptText text, ScriptText pattern, ScriptText replacement)
{
    BoundedText result;
    result.oValue = Text(text).ToString();
    uint64 wanted = 0;
    // `wanted` counts the terminator.
    result.bPresent = result.oValue.Replace(Text(pattern).ToString(), Text(replacement).ToString(), ScriptByteBound::GetAllowance() + 1, &wanted);
    if (!result.bPresent && wanted > ScriptByteBound::GetAllowance() + 1)
        ScriptByteBound::LogRefused("string.replace", wanted - 1);
    return result;
}

// A missing pattern is in every text; an empty text holds no pattern that is given, not even "".
bool Contains(ScriptText text, AIScriptText pattern)
{
    const Text read(text);
    if (!pattern.bGiven)
        return true;
    if (read.iLength == 0)
        return false;
    const Text wanted(pattern.oText);
    return wanted.iLength == 0 || read.ToString().FindFirst(wanted.ToString().GetBuffer()) != kNotFound;
}

// As "contains", with the pattern at one end.
template <bool (String::*Ends)(const String&) const>
bool EndsAre(ScriptText text, AIScriptText pattern)
{
    const Text read(text);
    if (!pattern.bGiven)
        return true;
    return read.iLength != 0 && (read.ToString().*Ends)(Text(pattern.oText).ToString());
}
constexpr auto StartsWith = &EndsAre<&String::BeginsWith>;
constexpr auto EndsWith = &EndsAre<&String::EndsWith>;

ScriptDefaulted<int32, AIScriptMinusOne> FindFirst(ScriptText text, ScriptText pattern, uint32 start)
{
    const Text read(text), wanted(pattern);
    if (read.iLength == 0 || wanted.iLength == 0 || start >= read.iLength)
        return {-1};
    const uint32 found = read.ToString().FindFirst(wanted.ToString().GetBuffer(), start);
    return {found == kNotFound ? -1 : int32(found)};
}

std::tuple<int32, uint32> FindFirstMatching(ScriptText text, ScriptText pattern, uint32 start)
{
    const Text read(text), wanted(pattern);
    int from = 0, to = 0;
    if (wanted.iLength == 0 || start > read.iLength)
        return {-1, 0};
    // The search's steps are the game's instructions.
    const String subject = read.ToString();
    uint64 steps = 0;
    const bool found = StringPattern::FindFirst(subject.GetBuffer(), subject.GetLength(), wanted.ToString().GetBuffer(), start, kNotFound, from, to,
                                                ScriptBudget::GetWorkAllowance(~uint64(0)), &steps);
    if (ScriptBudget* budget = ScriptBudget::GetCurrent())
        budget->Spend(steps);
    if (!found)
        return {-1, 0};
    return {from, uint32(to - from)};
}

// Pieces between the delimiters, appended to the table; false when there is no delimiter at all, or
// when the pieces do not fit in the script's memory (the table then keeps none of them).
bool Explode(ScriptText text, ScriptOptionalHandle<ScriptHandleTable::kKindTable, AIVariable::Table> table, ScriptText delimiter)
{
    const Text read(text), cut(delimiter);
    if (!table.pTarget || read.iLength == 0 || cut.iLength == 0)
        return false;
    // The script's text is searched where it lies, and each piece copied once, into its element:
    // every copy is the script's, within its memory limit.
    String whole, separator;
    whole.Refer(read.pText, read.iLength + 1);
    separator.Refer(cut.pText, cut.iLength + 1);
    AIVariable::Table& elements = *table.pTarget;
    const uint32 kept = elements.GetCount();
    auto append = [&elements, &read](uint32 from, uint32 to) {
        // Grown as `table.add` grows it: one piece at a time would copy the whole table at each piece.
        if (elements.GetCount() == elements.GetCapacity() && !elements.Grow())
            return false;
        const uint32 index = elements.AddEmpty();
        if (index == kNotFound)
            return false;
        elements[index].SetStringChars(read.pText + from, to - from);
        return elements[index].GetStringValue().GetCharCount() == to - from;
    };
    uint32 start = 0;
    bool found = false, fitted = true;
    for (uint32 at = whole.FindFirst(separator.GetBuffer()); at != kNotFound && fitted; at = whole.FindFirst(separator.GetBuffer(), start))
    {
        fitted = append(start, at);
        start = at + cut.iLength;
        found = true;
        if (start >= read.iLength)
            break;
    }
    if (found && fitted && start < read.iLength)
        fitted = append(start, read.iLength);
    if (fitted)
        return found;
    elements.RemoveAt(kept, elements.GetCount() - kept);
    return false;
}

// The text `Make` makes of the script's, when a result as long as the script's text fits: the
// functions whose results are never longer.
template <String (*Make)(const Text&), const char* Name>
BoundedText NoLonger(ScriptText text)
{
    const Text read(text);
    BoundedText result;
    result.bPresent = ScriptByteBound::Admits(Name, read.iLength);
    if (result.bPresent)
        result.oValue = Make(read);
    return result;
}

template <int (*Change)(int)>
String ChangeCase(const Text& text)
{
    // Made in place: a text grown by appending would take more than the bound admitted.
    String changed;
    if (!changed.Reserve(uint64(text.iLength) + 1))
        return changed;
    for (uint32 i = 0; i < text.iLength; ++i)
        changed += char(Change(uint8(text.pText[i])));
    return changed;
}
int Lower(int c) { return std::tolower(c); }
int Upper(int c) { return std::toupper(c); }
constexpr char kLower[] = "string.lower";
constexpr char kUpper[] = "string.upper";

ScriptOptional<float> ToNumber(ScriptText text)
{
    const Text read(text);
    ScriptOptional<float> number;
    if (read.iLength >= 2 && read.pText[0] == '0' && read.pText[1] == 'x')
    {
        number.oValue = float(std::strtoul(read.pText, nullptr, 16));
        number.bPresent = true;
        return number;
    }
    number.bPresent = read.iLength && read.ToString().ToFloat(&number.oValue);
    return number;
}

BoundedText GetSubString(ScriptText text, int32 start, int32 length)
{
    const Text read(text);
    const int64 count = read.iLength;
    BoundedText result;
    result.bPresent = true;
    if (count == 0 || length <= 0 || start >= count)
        return result;
    const int64 from = start < 0 ? (start + count < 0 ? 0 : start + count) : start;
    const int64 taken = length < count - from ? length : count - from;
    result.bPresent = ScriptByteBound::Admits("string.getSubString", uint64(taken));
    // Paid before the copy; a budget it spends stops the script before it reads the result.
    if (result.bPresent && ScriptBudget::SpendBytesForCurrent(uint64(taken)))
        result.oValue.AddData(uint32(taken), read.pText + from);
    return result;
}

String Crc32Hex(ScriptText text)
{
    const Text read(text);
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", Crc32::Compute(read.iLength, read.pText, 0));
    return String(hex);
}

String MD5Hex(ScriptText text) { return MD5::Compute(Text(text).ToString()); }
String SHA1Hex(ScriptText text) { return SHA1::ComputeHexDigest(Text(text).ToString()); }
String HMACSHA1Hex(ScriptText text, ScriptText key) { return SHA1::ComputeHMACHexDigest(Text(text).ToString(), Text(key).ToString()); }

// The whole text reversed.
String Reverse(const Text& text)
{
    String result;
    if (!result.Reserve(uint64(text.iLength) + 1))
        return result;
    for (uint32 i = text.iLength; i > 0; --i)
        result += text.pText[i - 1];
    return result;
}
constexpr char kReverse[] = "string.reverse";

int32 Compare(ScriptText text, ScriptText other) { return std::strcmp(Text(text).pText, Text(other).pText); }

template <String& (String::*Decode)()>
String Decoded(const Text& text)
{
    String result = text.ToString();
    return (result.*Decode)();
}
constexpr char kDecodeHTML[] = "string.decodeHTML";
constexpr char kDecodeURL[] = "string.decodeURL";

// An encoder's text, which stops where its length, `length`, passed the bound; nil too when its
// memory could not be had (the builder said so), rather than the text unencoded.
BoundedText Within(const char* function, String&& text, uint64 length)
{
    BoundedText result;
    result.bPresent = length <= ScriptByteBound::GetAllowance();
    if (result.bPresent)
        result.oValue = static_cast<String&&>(text);
    else if (length != StringEncoding::kNoMemory)
        ScriptByteBound::LogRefused(function, length);
    return result;
}

template <uint64 (*Encode)(String&, uint64), const char* Name>
BoundedText Encoded(ScriptText text)
{
    // The encoder reads the script's text where it lies and makes its result beside it.
    const Text read(text);
    String encoded;
    encoded.Refer(read.pText, read.iLength + 1);
    const uint64 length = Encode(encoded, ScriptByteBound::GetAllowance());
    return Within(Name, static_cast<String&&>(encoded), length);
}
constexpr char kEncodeHTML[] = "string.encodeHTML";
constexpr char kEncodeURL[] = "string.encodeURL";

// A pair that spells no hexadecimal number collects 0.
BoundedText EncodeBase64(ScriptText text, bool hexadecimal)
{
    const Text read(text);
    BoundedText result;
    const uint32 count = hexadecimal ? read.iLength / 2 : read.iLength;
    // Hexadecimal pairs are first decoded into bytes held aside, a long text of their own.
    const uint64 aside = hexadecimal ? ScriptByteBound::GetEngineTextTaken(count) : 0;
    result.bPresent = ScriptByteBound::Admits("string.encodeBase64", Base64::GetEncodedLength(count), aside);
    if (!result.bPresent)
        return result;
    if (!hexadecimal)
    {
        result.oValue = Base64::Encode(read.iLength, read.pText);
        return result;
    }
    if (read.iLength % 2)
        return result;
    String bytes;
    if (!bytes.Reserve(count + 1))
        return BoundedText{};
    for (uint32 i = 0; i < read.iLength; i += 2)
    {
        const char pair[3] = {read.pText[i], read.pText[i + 1], 0};
        unsigned value = 0;
        if (std::sscanf(pair, "%x", &value) != 1)
            value = 0;
        bytes += char(uint8(value));
    }
    result.oValue = Base64::Encode(bytes.GetCharCount(), bytes.GetBuffer());
    return result;
}

BoundedText EncodeUTF8(ScriptText text, ScriptText format)
{
    const Text read(text);
    String source, encoded;
    source.Refer(read.pText, read.iLength + 1);
    const uint64 length = StringEncoding::EncodeUTF8(encoded, source, Text(format).pText, ScriptByteBound::GetAllowance());
    return Within("string.encodeUTF8", static_cast<String&&>(encoded), length);
}

// Lua's own string functions, found once in a library of their own: the package hands scripts the
// library's functions themselves where they cost no more than their arguments' and results' size.
enum LibraryFunction
{
    kLen,
    kSub,
    kChar,
    kByte,
    kDump,
    kLibraryFunctionCount
};
constexpr const char* kLibraryNames[kLibraryFunctionCount] = {"len", "sub", "char", "byte", "dump"};

lua_CFunction Library(LibraryFunction function)
{
    static const auto functions = [] {
        struct Functions
        {
            lua_CFunction aFunction[kLibraryFunctionCount] = {};
        } found;
        lua_State* state = luaL_newstate();
        if (!state)
            return found;
        lua_pushcfunction(state, luaopen_string);
        lua_call(state, 0, 0);
        lua_getglobal(state, "string");
        for (int i = 0; i < kLibraryFunctionCount; ++i)
        {
            lua_getfield(state, -1, kLibraryNames[i]);
            found.aFunction[i] = lua_tocfunction(state, -1);
            lua_pop(state, 1);
        }
        lua_close(state);
        return found;
    }();
    return functions.aFunction[function];
}

template <LibraryFunction F>
int CallLibrary(lua_State* state)
{
    const lua_CFunction function = Library(F);
    return function ? function(state) : 0;
}

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&IsEmpty>("string", "isEmpty", "bEmpty", "sString"),
    ScriptAPIRow<&GetLength>("string", "getLength", "nLength", "sString"),
    ScriptAPIRow<&GetByte>("string", "getByte", "nByte", "sString, nIndex"),
    ScriptAPIRow<&Format>("string", "format", "sString", "sFormat, ..."),
    ScriptAPIRow<&Replace>("string", "replace", "sString", "sString, sPattern0, sPattern1"),
    ScriptAPIRow<&Contains>("string", "contains", "bYes", "sString, sPattern"),
    ScriptAPIRow<&FindFirst>("string", "findFirst", "nIndex", "sString, sPattern, nStartIndex"),
    ScriptAPIRow<&FindFirstMatching>("string", "findFirstMatching", "nIndex, nLength", "sString, sPattern, nStartIndex"),
    ScriptAPIRow<&Explode>("string", "explode", "bOK", "sString, tResult, sDelimiter"),
    ScriptAPIRow<&NoLonger<&ChangeCase<&Lower>, kLower>>("string", "lower", "sString", "sString"),
    ScriptAPIRow<&NoLonger<&ChangeCase<&Upper>, kUpper>>("string", "upper", "sString", "sString"),
    ScriptAPIRow<&ToNumber>("string", "toNumber", "nNumber", "sString"),
    ScriptAPIRow<&GetSubString>("string", "getSubString", "sString", "sString, nStart, nLength"),
    ScriptAPIRow<&Crc32Hex>("string", "crc32", "sString", "sString"),
    ScriptAPIRow<&MD5Hex>("string", "md5", "sString", "sString"),
    ScriptAPIRow<&SHA1Hex>("string", "sha1", "sString", "sString"),
    ScriptAPIRow<&HMACSHA1Hex>("string", "hmacsha1", "sString", "sString, sKey"),
    ScriptAPIRow<&NoLonger<&Reverse, kReverse>>("string", "reverse", "sString", "sString"),
    ScriptAPIRow<&Compare>("string", "compare", "nResult", "sString, sOtherString"),
    ScriptAPIRow<&Encoded<&StringEncoding::EncodeHTML, kEncodeHTML>>("string", "encodeHTML", "sString", "sString"),
    ScriptAPIRow<&NoLonger<&Decoded<&String::DecodeHTML>, kDecodeHTML>>("string", "decodeHTML", "sString", "sString"),
    ScriptAPIRow<&Encoded<&StringEncoding::EncodeURL, kEncodeURL>>("string", "encodeURL", "sString", "sString"),
    ScriptAPIRow<&NoLonger<&Decoded<&String::DecodeURL>, kDecodeURL>>("string", "decodeURL", "sString", "sString"),
    ScriptAPIRow<&EncodeBase64>("string", "encodeBase64", "sString", "sString, bHexadecimal"),
    ScriptAPIRow<&EncodeUTF8>("string", "encodeUTF8", "sString", "sString, sFormat"),
    ScriptAPIRow<StartsWith, ScriptRowFaces::kLuaOnly>("string", "startsWith", "bYes", "sString, sPattern"),
    ScriptAPIRow<EndsWith, ScriptRowFaces::kLuaOnly>("string", "endsWith", "bYes", "sString, sPattern")};

// Lua's "sub" makes its substring in one step, or compares it whole with the same text made before:
// the substring's length is paid for first.
int Sub(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TSTRING)
    {
        const lua_Integer length = lua_Integer(lua_objlen(state, 1));
        const auto position = [state, length](int index, lua_Integer fallback) {
            const lua_Integer at = lua_isnumber(state, index) ? lua_tointeger(state, index) : fallback;
            return at < 0 ? at + length + 1 : at;
        };
        const lua_Integer start = std::max<lua_Integer>(position(2, 1), 1);
        const lua_Integer end = std::min(position(3, -1), length);
        if (end >= start && !ScriptBudget::SpendBytesForCurrent(uint64(end - start + 1)))
            return luaL_error(state, "%s", ScriptBudget::GetCurrentStopText());
    }
    return CallLibrary<kSub>(state);
}

template <LibraryFunction F>
constexpr ScriptAPIFunction LibraryRow()
{
    return ScriptAPIRow<&CallLibrary<F>>("string", kLibraryNames[F], "", "", 1);
}
constexpr ScriptAPIFunction kLibraryFunctions[] = {LibraryRow<kLen>(),
                                                   ScriptAPIRow<&Sub>("string", kLibraryNames[kSub], "", "", 1),
                                                   LibraryRow<kChar>(),
                                                   ScriptAPIRow<&AIScriptAPI_StringLibrary::Rep>("string", "rep", "", "", 1),
                                                   LibraryRow<kByte>(),
                                                   LibraryRow<kDump>(),
                                                   ScriptAPIRow<&AIScriptAPI_StringLibrary::Find>("string", "find", "", "", 1),
                                                   ScriptAPIRow<&AIScriptAPI_StringLibrary::GFind>("string", "gfind", "", "", 1),
                                                   ScriptAPIRow<&AIScriptAPI_StringLibrary::GSub>("string", "gsub", "", "", 1)};

constinit const ScriptAPIPackage oPackage("string", ScriptAPIPackage::MakeList(kFunctions), ScriptAPIPackage::MakeList(kLibraryFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_String::GetInstance() { return StringPackage::oPackage; }
}
