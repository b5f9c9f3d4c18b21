/*
 * Reads, checks and widens text lists of shader programs, whose tokens are separated by spaces.
 * FindToken walks the text and ReadToken sorts each token into vertex, fragment, pair or other.
 * CheckCompiledList uses both to refuse lists that are too long. EstimateVariations adds, for each
 * generic program, those with fewer lights: ForEachVariant makes the keys, a KeySet per stage
 * drops repeats, and the Writer builds the new text.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShaderList.h"

#include "EngineCore/LowLevel/Foundation/HashIndex.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"

#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kKeyDigits = 16;

// Reads exactly 16 hex digits in either case, which fill the 64 bits without overflow. It checks
// no length, so the caller must know that the characters are there. On failure `key` holds the
// digits read so far.
bool ReadKey(const char* text, uint64& key)
{
    key = 0;
    for (uint32 i = 0; i < kKeyDigits; ++i)
    {
        const char c = text[i];
        uint32 digit;
        if (c >= '0' && c <= '9')
            digit = uint32(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32(c - 'A' + 10);
        else
            return false;
        key = key << 4 | digit;
    }
    return true;
}

bool IsFamilyLetter(char c) { return c == 'G' || c == 'S'; }

// The generic keys already in a widened list, by stage: a widened list can hold tens of thousands of
// tokens, too many to search the text for each variant.
class KeySet
{
public:
    // Falls back to a linear search while the index is not current, so the answer stays right and
    // only the speed suffers.
    bool Contains(uint64 key) const
    {
        if (oIndex.IsCurrent())
            return oIndex.Find(Hash(key), [&](uint32 at) { return aKeys[at] == key; }) != kNotFound;
        for (const uint64 present : aKeys)
            if (present == key)
                return true;
        return false;
    }
    // Does not look for duplicates; callers ask Contains first. If the array cannot grow, the key
    // is simply not remembered.
    void Add(uint64 key)
    {
        if (aKeys.Add(key) == kNotFound)
            return;
        // When a single append does not succeed, the index is built again over all the keys.
        if (!oIndex.Append(Hash(key), aKeys.GetCount() - 1))
            oIndex.Build(aKeys.GetCount(), [this](uint32 at) { return Hash(aKeys[at]); });
    }

private:
    static uint32 Hash(uint64 key) { return HashIndex<>::HashBytes(reinterpret_cast<const char*>(&key), sizeof key); }

    Array<uint64, kMemoryTagShaders> aKeys;
    HashIndex<kMemoryTagShaders> oIndex;
};

// A light count field of a key: `bits` wide at `shift`.
struct LightField
{
    uint32 iWord;
    uint32 iShift;
    uint32 iBits;
};
// Directional, point, unshaded, sharp point and sharp unshaded lights, outermost loop first; word 0 is
// the low word.
constexpr LightField kVertexLights[5] = {{0, 3, 2}, {0, 5, 2}, {1, 0, 2}, {1, 2, 2}, {1, 4, 2}};
constexpr LightField kFragmentLights[5] = {{1, 0, 3}, {1, 3, 4}, {1, 7, 4}, {1, 11, 4}, {1, 15, 4}};

// Calls `visit` with every key of the program that has at most as many lights of each kind, the last
// field counting fastest; stops when `visit` returns false.
template <typename F>
bool ForEachVariant(uint64 key, const LightField (&fields)[5], F&& visit, uint32 field = 0)
{
    // All five fields are set. The visits number the product of each count plus one: 2 directional
    // lights and 1 point light give 3 * 2 = 6, the last being the key itself.
    if (field == 5)
        return visit(key);
    const LightField& light = fields[field];
    // The field {1, 3, 4} gives a shift of 35 and a mask over bits 35 to 38.
    const uint32 shift = light.iWord * 32 + light.iShift;
    const uint64 mask = ((uint64(1) << light.iBits) - 1) << shift;
    const uint64 count = (key & mask) >> shift;
    for (uint64 n = 0; n <= count; ++n)
        if (!ForEachVariant((key & ~mask) | n << shift, fields, visit, field + 1))
            return false;
    return true;
}
}

// The length is tested before any digit is read, which keeps ReadKey inside the token. The key may
// be partly filled in a token of kind kOther, so look at eKind first.
GFXShaderList::Token GFXShaderList::ReadToken(const char* text, uint32 length)
{
    Token token = {kOther, false, 0, 0};
    if (length < kProgramTokenLength || !IsFamilyLetter(text[0]) || !ReadKey(text + 1, token.iKey))
        return token;
    token.bSpecial = text[0] == 'S';
    const char* rest = text + 1 + kKeyDigits;
    if (length == kProgramTokenLength && (std::memcmp(rest, ".vps", 4) == 0 || std::memcmp(rest, ".fps", 4) == 0))
        token.eKind = rest[1] == 'v' ? kVertex : kFragment;
    // The letter after "V." is not looked at: a pair is of the family of its first letter.
    else if (length == kPairTokenLength && std::memcmp(rest, "V.", 2) == 0 && ReadKey(rest + 3, token.iFragmentKey) && rest[3 + kKeyDigits] == 'F')
        token.eKind = kPair;
    return token;
}

bool GFXShaderList::Writer::AddProgram(bool special, uint64 key, bool fragment)
{
    const uint32 count = aText.GetCount();
    const uint32 length = count ? kProgramTokenLength + 1 : kProgramTokenLength;
    // The extra 1 keeps room for the terminator that TakeText adds. Growth doubles the capacity
    // and adds 256, so an empty buffer can start too.
    if (uint64(count) + length + 1 > aText.GetCapacity() && !aText.Reserve(uint64(aText.GetCapacity()) * 2 + 256))
        return false;
    aText.AddEmpty(length, false);
    char* token = aText.GetData() + count;
    if (count)
        *token++ = ' ';
    // Formatted aside because snprintf ends with a terminator, which would fall one past the space
    // reserved for the token.
    char text[kProgramTokenLength + 1];
    std::snprintf(text, sizeof text, "%c%08x%08x.%s", special ? 'S' : 'G', uint32(key >> 32), uint32(key), fragment ? "fps" : "vps");
    std::memcpy(token, text, kProgramTokenLength);
    ++iTokens;
    return true;
}

void GFXShaderList::Writer::TakeText(String& list)
{
    // If the terminator does not fit, the list comes out empty rather than unterminated. The
    // writer is reset either way.
    if (aText.Add('\0') == kNotFound)
        list.Empty();
    else
        list.Assign(aText.GetData(), aText.GetCount());
    aText.RemoveAll();
    iTokens = 0;
}

// Skips to the next G or S, even inside a word, and ends at a space or the end of the text. In
// "foo G1" the token starts at 4 and ends at 6. `end` is untouched when nothing is found.
uint32 GFXShaderList::FindToken(const String& list, uint32 from, uint32& end)
{
    const char* text = list.GetBuffer();
    const uint32 length = list.GetCharCount();
    uint32 start = from;
    while (start < length && !IsFamilyLetter(text[start]))
        ++start;
    if (start >= length)
        return kNotFound;
    end = start;
    while (end < length && text[end] != ' ')
        ++end;
    return start;
}

bool GFXShaderList::CheckCompiledList(const String& list)
{
    // Tested first, so the token count below only walks a text of limited length.
    if (list.GetCharCount() > kMaxCompiledListLength)
    {
        Log::WarningF(LogCategory::kRendering, "debug.compileShaderList : a list of %u characters is refused (at most %u a call)", list.GetCharCount(),
                      kMaxCompiledListLength);
        return false;
    }
    uint32 tokens = 0;
    uint32 end = 0;
    for (uint32 start = FindToken(list, 0, end); start != kNotFound; start = FindToken(list, end, end))
        if (ReadToken(list.GetBuffer() + start, end - start).eKind != kOther)
            ++tokens;
    if (tokens > kMaxCompiledTokens)
    {
        Log::WarningF(LogCategory::kRendering, "debug.compileShaderList : a list of %u programs is refused (at most %u a call)", tokens, kMaxCompiledTokens);
        return false;
    }
    return true;
}

void GFXShaderList::EstimateVariations(const String& list, String& result)
{
    Writer writer;
    // One set per stage, as the same key may stand for both a vertex and a fragment program.
    KeySet listed[2];
    // False at the token limit or when memory runs out; either one ends the whole widening.
    const auto append = [&](bool special, uint64 key, bool fragment)
    { return writer.GetTokenCount() < kMaxEstimatedTokens && writer.AddProgram(special, key, fragment); };
    uint32 end = 0;
    for (uint32 start = FindToken(list, 0, end); start != kNotFound; start = FindToken(list, end, end))
    {
        // A last token without a space after it may have been cut short.
        if (end == list.GetCharCount() && end - start != kProgramTokenLength)
            break;
        const Token token = ReadToken(list.GetBuffer() + start, end - start);
        if (token.eKind != kVertex && token.eKind != kFragment)
            continue;
        const bool fragment = token.eKind == kFragment;
        // Special programs have no light counts: they are copied as they are, every time.
        bool room;
        if (token.bSpecial)
            room = append(true, token.iKey, fragment);
        else
        {
            KeySet& keys = listed[fragment];
            const auto add = [&](uint64 key)
            {
                // A repeat is no failure: returning true lets the remaining variants go on.
                if (keys.Contains(key))
                    return true;
                keys.Add(key);
                return append(false, key, fragment);
            };
            // The listed program is written before its variants. ForEachVariant reaches the same
            // key again at its end, where the set drops it. Five full fragment fields would make 8
            // * 16 * 16 * 16 * 16 = 524288 keys, hence the limit in `append`.
            room = add(token.iKey) && ForEachVariant(token.iKey, fragment ? kFragmentLights : kVertexLights, add);
        }
        if (!room)
        {
            Log::WarningF(LogCategory::kRendering, "Shader variations cut at %u programs", writer.GetTokenCount());
            break;
        }
    }
    // Reached after a cut as well, so the result then holds the programs written up to that point.
    writer.TakeText(result);
}
}
