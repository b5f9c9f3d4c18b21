/*
 * Builds, edits and compares pool-backed texts. An edit that cannot stay in place follows one
 * path: obtain a new buffer, fill it from the old one, then adopt it, which gives the old one
 * back. That order lets a source point into the string being changed and leaves the string intact
 * when memory is refused. A capacity of 0 marks a text that is absent or only referred to, so it
 * is never released or written to. Searches, conversions and encodings are handed to their own
 * classes.
 */
#include "EngineCore/LowLevel/Foundation/String.h"

#include "EngineCore/LowLevel/Foundation/IntToString.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/StringConversion.h"
#include "EngineCore/LowLevel/Foundation/StringEncoding.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "EngineCore/LowLevel/Foundation/StringPattern.h"
#include "EngineCore/LowLevel/Foundation/TextSearch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// A string's memory. Lengths are summed in 64 bits, and a string that cannot have the memory stays as it was.
char* Obtain(uint64 length)
{
    // Must come before the cast below: a length of 0x100000000 would otherwise turn into a request
    // for 0 bytes.
    if (length > String::kMaxLength)
    {
        Log::WarningF(LogCategory::kNone, "String of %llu bytes refused: a string holds %llu at most", static_cast<unsigned long long>(length),
                      static_cast<unsigned long long>(String::kMaxLength));
        return nullptr;
    }
    char* buffer = StringManager::GetInstance()->GetMemory(uint32(length));
    if (!buffer)
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate string (%llu bytes requested)", static_cast<unsigned long long>(length));
    return buffer;
}

// `length` is the capacity recorded by `Adopt`, not the length of the text.
void Release(uint32 length, char*& buffer) { StringManager::GetInstance()->ReleaseMemory(length, buffer); }

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up pass through.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}

String::String(uint32 value, uint32 base)
{
    // A base below 2 reads as 10. The digits need no terminator here, because the assignment
    // writes its own.
    char digits[kIntToStringSize];
    const uint32 count = UIntToString(value, digits, base < 2 ? 10 : base);
    Assign(digits, count + 1);
}

String::String(float value)
{
    // The largest float prints as 39 digits, a point and 6 decimals, so the text is never cut.
    char text[256];
    std::snprintf(text, sizeof text, "%f", double(value));
    *this = text;
}

String::String(const String& other) { *this = other; }

// The source ends with capacity 0, so its destructor does not release the buffer that moved here.
String::String(String&& other) noexcept
    : iLength(std::exchange(other.iLength, 0)), iCapacity(std::exchange(other.iCapacity, 0)), pBuffer(std::exchange(other.pBuffer, nullptr))
{
}

String& String::operator=(const char* text) { return Assign(text, text ? uint64(std::strlen(text)) + 1 : 0); }

// `length` counts the terminator, so 0 and 1 both mean an empty text.
String& String::Assign(const char* text, uint64 length) { return AssignChars(text, length ? length - 1 : 0); }

String& String::AssignChars(const char* chars, uint64 count)
{
    const uint64 length = count + 1;
    if (length <= 1)
    {
        Empty();
        return *this;
    }
    // The limit is tested before the cast; an overlong text then goes to `Obtain`, which logs and
    // refuses it.
    if (length > kMaxLength || !Holds(uint32(length)))
    {
        // `chars` may point into this string's own buffer.
        char* buffer = Obtain(length);
        if (!buffer)
            return *this;
        std::memcpy(buffer, chars, count);
        buffer[count] = 0;
        // Only now may the old buffer go, since the copy above may have read from it.
        Adopt(buffer, uint32(length));
        return *this;
    }
    // The ranges may overlap when a string is assigned a piece of itself. The terminator follows
    // the move, as writing it first could destroy a character still to be moved.
    std::memmove(pBuffer, chars, count);
    pBuffer[count] = 0;
    iLength = uint32(length);
    return *this;
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    // Only the text is copied, not spare room: the new buffer fits the source's length. A text
    // that `other` merely refers to becomes an owned copy here.
    return Assign(other.pBuffer, other.iLength);
}

String& String::operator=(String&& other) noexcept
{
    // The old buffer passes to `other`, which releases it later, so unlike after move construction
    // the source need not be empty. Moving a string onto itself changes nothing.
    std::swap(iLength, other.iLength);
    std::swap(iCapacity, other.iCapacity);
    std::swap(pBuffer, other.pBuffer);
    return *this;
}

String& String::Format(const char* format, ...)
{
    // Formatting happens outside the string, so the arguments may point into its own buffer. Each
    // thread has its own array and needs no lock.
    thread_local char text[2048];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return *this = text;
}

void String::Empty()
{
    // Gives back reserved room too. `ReleaseBuffer` does not touch the length, so it has to be
    // cleared here.
    ReleaseBuffer();
    iLength = 0;
}

void String::ReleaseBuffer()
{
    if (iCapacity)
        Release(iCapacity, pBuffer);
    pBuffer = nullptr;
    iCapacity = 0;
}

// `room` must be the size asked of `Obtain`: the capacity derived from it is what the pools are
// told on release. Anything needed from the old buffer must be copied before this call.
void String::Adopt(char* buffer, uint32 length, uint32 room)
{
    if (iCapacity)
        Release(iCapacity, pBuffer);
    pBuffer = buffer;
    iLength = length;
    iCapacity = room ? StringManager::GetCapacity(room) : 0;
}

// Equality, not "large enough": a text that shrinks into a smaller size class also changes
// buffers.
bool String::Holds(uint32 length) const { return length && iCapacity == StringManager::GetCapacity(length); }

String& String::AppendToNewBuffer(const char* data, uint64 count)
{
    if (!count)
        return *this;
    const uint32 chars = GetCharCount();
    // A huge `count` becomes the largest 64-bit value instead of wrapping in the sum, so `Obtain`
    // refuses it.
    const uint64 wanted = count <= kMaxLength ? uint64(chars) + count + 1 : ~uint64(0);
    // A long text grown a piece at a time takes half as much room again (up to what a string holds),
    // so that appending to it is not quadratic; a text past what a string holds is refused whole. A
    // text copied whole into an empty string takes its own length: most copies grow no further, and
    // a script's copy must not take half as much again of its memory.
    uint64 room = wanted;
    // Where this applies, a wanted length of 1,000,000 takes room for 1,500,000; one of
    // 3,000,000,000 is held to the limit of 4,294,967,295 rather than refused for its spare room.
    if (chars && wanted > StringManager::kLargestPooledLength && wanted <= kMaxLength)
        room = std::min(wanted + wanted / 2, kMaxLength);
    char* buffer = Obtain(room);
    if (!buffer)
        return *this;
    const uint32 length = uint32(wanted);
    if (chars)
        std::memcpy(buffer, pBuffer, chars);
    // `data` may lie in the old buffer, which is still alive. Adding "ab" to itself gives chars 2,
    // count 2 and wanted 5: the halves land at 0 and 2, the terminator at 4.
    std::memcpy(buffer + chars, data, count);
    buffer[length - 1] = 0;
    Adopt(buffer, length, uint32(room));
    return *this;
}

String& String::operator+=(const String& other) { return other.iLength > 1 ? AppendBytes(other.pBuffer, other.iLength - 1) : *this; }

String& String::operator+=(char c) { return AppendBytes(&c, 1); }

String& String::Append(const char* text) { return *this += text; }

// Never shrinks. The room serves appends: an assignment or removal whose length falls in another
// size class still moves to a buffer of that class.
bool String::Reserve(uint64 length)
{
    if (length <= iCapacity)
        return true;
    char* buffer = Obtain(length);
    if (!buffer)
        return false;
    // An empty string keeps length 0 but now has a buffer, which `GetBuffer` returns, so it needs
    // a terminator.
    if (iLength)
        std::memcpy(buffer, pBuffer, iLength);
    else
        buffer[0] = 0;
    Adopt(buffer, iLength, uint32(length));
    return true;
}

String& String::AddData(uint32 count, const char* data)
{
    // A zero first byte adds nothing; after any other first byte exactly `count` bytes are copied,
    // zeros included.
    if (!count || !data || !*data)
        return *this;
    return AppendBytes(data, count);
}

String& String::InsertData(const String& other, uint32 position)
{
    if (other.iLength <= 1)
        return *this;
    // A length of 0 counts no terminator, so the sums below would come out one byte short.
    if (IsEmpty())
        return *this = other;
    const uint32 chars = GetCharCount();
    if (position > chars)
        position = chars;
    const uint32 inserted = other.iLength - 1;
    char* buffer = Obtain(uint64(iLength) + inserted);
    if (!buffer)
        return *this;
    const uint32 length = iLength + inserted;
    std::memcpy(buffer, pBuffer, position);
    std::memcpy(buffer + position, other.pBuffer, inserted);
    // The tail carries the old terminator along. Inserting "llo wor" into "held" at 2 copies "he",
    // "llo wor" and then 3 bytes, "ld" with its terminator.
    std::memcpy(buffer + position + inserted, pBuffer + position, iLength - position);
    Adopt(buffer, length);
    return *this;
}

String& String::RemoveData(uint32 position, uint32 count)
{
    const uint32 chars = GetCharCount();
    if (position >= chars || count == 0)
        return *this;
    // Compared by subtraction, so a very large `count` cannot wrap and simply removes the rest.
    if (count > chars - position)
        count = chars - position;
    // At least 1, the terminator. Taking 3 characters at 2 from "abcdef" gives 7 - 3 = 4, and the
    // 2 bytes "f" and terminator move to 2, leaving "abf".
    const uint32 length = iLength - count;
    if (Holds(length))
    {
        std::memmove(pBuffer + position, pBuffer + position + count, iLength - position - count);
        iLength = length;
        return *this;
    }
    char* buffer = Obtain(length);
    if (!buffer)
        return *this;
    std::memcpy(buffer, pBuffer, position);
    std::memcpy(buffer + position, pBuffer + position + count, iLength - position - count);
    Adopt(buffer, length);
    return *this;
}

String& String::Replace(char from, char to)
{
    // A text referred to is not this string's to change.
    if (iLength > 1 && !iCapacity)
    {
        char* buffer = Obtain(iLength);
        if (!buffer)
            return *this;
        std::memcpy(buffer, pBuffer, iLength);
        Adopt(buffer, iLength);
    }
    // Written as `i + 1` because `iLength - 1` would wrap for an empty string; the terminator is
    // not visited.
    for (uint32 i = 0; i + 1 < iLength; ++i)
        if (pBuffer[i] == from)
            pBuffer[i] = to;
    return *this;
}

bool String::Replace(const String& from, const String& to, uint64 maxLength, uint64* wanted)
{
    const uint32 n = from.GetCharCount();
    if (n == 0 || from == to || IsEmpty())
        return true;
    const uint32 chars = GetCharCount();
    const uint32 toChars = to.GetCharCount();

    // Scans as the replacement does: after k matched characters of a miss the scan moves on by k
    // (so an occurrence that starts inside a partial match is not found).
    auto scan = [&](auto&& onMatch) {
        uint32 i = 0;
        while (i < chars)
        {
            // With `from` "aab", the text "aaab" matches 2 characters at 0, goes on at 2 and finds
            // nothing.
            uint32 k = 0;
            while (k < n && i + k < chars && pBuffer[i + k] == from.pBuffer[k])
                ++k;
            if (k == n)
            {
                onMatch(i);
                i += n;
            }
            else
                i += k ? k : 1;
        }
    };

    // The first pass sizes the buffer exactly and the second fills it, so both must find the same
    // matches. For "a-b-c" with "-" turned into "::" that is 5 - 2 + 4 + 1 = 8 bytes.
    uint64 matches = 0;
    scan([&](uint32) { ++matches; });
    // `wanted` is not written on this path or the early return above, so the caller has to
    // initialise it.
    if (!matches)
        return true;

    // Matches never overlap, so they cover at most the whole text.
    const uint64 resultBytes = uint64(chars) - matches * n + matches * toChars + 1;
    if (wanted)
        *wanted = resultBytes;
    // Everything was matched and replaced by nothing. This comes before the limit, so it succeeds
    // even with a `maxLength` of 0.
    if (resultBytes == 1)
    {
        Empty();
        return true;
    }
    if (resultBytes > maxLength)
    {
        if (!wanted)
            Log::WarningF(LogCategory::kNone, "Replacement refused: its result would take %llu bytes", static_cast<unsigned long long>(resultBytes));
        return false;
    }
    char* buffer = Obtain(resultBytes);
    if (!buffer)
        return false;
    const uint32 length = uint32(resultBytes);
    // `mark` is the end of the last match in the old text, `out` the end of what is written. The
    // text between matches is copied as a block, and the rest after the scan.
    uint32 mark = 0, out = 0;
    scan([&](uint32 at) {
        std::memcpy(buffer + out, pBuffer + mark, at - mark);
        out += at - mark;
        std::memcpy(buffer + out, to.GetBuffer(), toChars);
        out += toChars;
        mark = at + n;
    });
    std::memcpy(buffer + out, pBuffer + mark, chars - mark);
    buffer[length - 1] = 0;
    // `from` or `to` may be this very string, so the old buffer is kept until the last read.
    Adopt(buffer, length);
    return true;
}

String& String::TrimLeft(const char* set)
{
    if (IsEmpty() || !set)
        return *this;
    uint32 first = 0;
    const uint32 chars = GetCharCount();
    // `strchr` also finds the terminator of `set`, so a zero byte counts as trimmable and only the
    // bound stops the scan.
    while (first < chars && std::strchr(set, pBuffer[first]))
        ++first;
    return RemoveData(0, first);
}

String& String::TrimRight(const char* set)
{
    if (IsEmpty() || !set)
        return *this;
    uint32 end = GetCharCount();
    while (end > 0 && std::strchr(set, pBuffer[end - 1]))
        --end;
    if (end == 0)
    {
        Empty();
        return *this;
    }
    return RemoveData(end, GetCharCount() - end);
}

uint32 String::FindFirst(const char* text, uint32 start, uint32 end, bool caseSensitive, bool wholeWord) const
{
    return TextSearch::FindFirst(pBuffer, iLength, text, start, end, caseSensitive, wholeWord);
}

uint32 String::FindLast(const char* text, uint32 start, uint32 end, bool caseSensitive, bool wholeWord) const
{
    return TextSearch::FindLast(pBuffer, iLength, text, start, end, caseSensitive, wholeWord);
}

uint32 String::FindFirstOf(const char* set, uint32 start, uint32 end, bool caseSensitive) const
{
    return TextSearch::FindFirstOf(pBuffer, iLength, set, start, end, caseSensitive);
}

uint32 String::FindLastOf(const char* set, uint32 start, uint32 end, bool caseSensitive) const
{
    return TextSearch::FindLastOf(pBuffer, iLength, set, start, end, caseSensitive);
}

bool String::BeginsWith(const String& other) const
{
    const uint32 n = other.GetCharCount();
    return n <= GetCharCount() && std::memcmp(GetBuffer(), other.GetBuffer(), n) == 0;
}

bool String::EndsWith(const String& other) const
{
    const uint32 n = other.GetCharCount();
    return n <= GetCharCount() && std::memcmp(GetBuffer() + GetCharCount() - n, other.GetBuffer(), n) == 0;
}

int String::Compare(const String& other, bool caseSensitive) const
{
    // `strcmp` orders bytes as unsigned and stops at a zero byte; the loop below does neither.
    // Texts sorted with one setting must be searched with the same one.
    if (caseSensitive)
        return std::strcmp(GetBuffer(), other.GetBuffer());
    const uint32 a = GetCharCount(), b = other.GetCharCount();
    const uint32 shorter = a < b ? a : b;
    for (uint32 i = 0; i < shorter; ++i)
    {
        // Signed bytes: characters from 0x80 up order before ASCII.
        const auto x = static_cast<signed char>(Upper(pBuffer[i])), y = static_cast<signed char>(Upper(other.pBuffer[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter text comes first: "ab" against "ABC" gives -1.
    return a == b ? 0 : (a < b ? -1 : 1);
}

bool String::WildcardMatch(const char* pattern, uint32 start, bool caseSensitive) const
{
    return TextSearch::WildcardMatch(pBuffer, iLength, pattern, start, caseSensitive);
}

bool String::FindFirstMatching(const char* pattern, int& matchStart, int& matchEnd, uint32 from, uint32 to) const
{
    return StringPattern::FindFirst(pBuffer, iLength, pattern, from, to, matchStart, matchEnd);
}

bool String::ToUInt(uint32* out) const { return StringConversion::ToUInt(GetBuffer(), GetCharCount(), out); }

bool String::ToFloat(float* out) const { return StringConversion::ToFloat(GetBuffer(), GetCharCount(), out); }

bool String::ToBoolean(bool* out) const { return StringConversion::ToBoolean(GetBuffer(), GetCharCount(), out); }

bool String::ParseFloat(const char* text, uint32 count, bool strict, float* out) { return StringConversion::ParseFloat(text, count, strict, out); }

// The result of the encoder is dropped here; a caller that must know of a refusal has to call
// `StringEncoding` itself.
String& String::EncodeHTML()
{
    StringEncoding::EncodeHTML(*this);
    return *this;
}

String& String::DecodeHTML()
{
    StringEncoding::DecodeHTML(*this);
    return *this;
}

String& String::EncodeURL()
{
    StringEncoding::EncodeURL(*this);
    return *this;
}

String& String::DecodeURL()
{
    StringEncoding::DecodeURL(*this);
    return *this;
}

String& String::EncodeUTF8(const String& source, const char* escapeFormat)
{
    StringEncoding::EncodeUTF8(*this, source, escapeFormat);
    return *this;
}

bool String::SplitPath(String& folder, String& name, bool dropSlash) const
{
    const uint32 slash = FindLastOf("/");
    if (slash == kNotFound)
        return false;
    // Built aside because `folder` or `name` may be this string. For "a/b/c.txt" the slash is at
    // 3, so the head is "a/b" or "a/b/" and the tail has 9 - 3 - 1 = 5 characters.
    String head, tail;
    head.AppendBytes(pBuffer, dropSlash ? slash : slash + 1);
    tail.AppendBytes(pBuffer + slash + 1, GetCharCount() - slash - 1);
    folder = std::move(head);
    name = std::move(tail);
    return true;
}

String String::GetDirectory(bool dropSlash, bool emptyWhenNone) const
{
    const uint32 slash = FindLastOf("/");
    // Without `emptyWhenNone` a text with no slash comes back whole, so the caller cannot tell it
    // from a folder.
    if (slash == kNotFound)
        return emptyWhenNone ? String() : *this;
    String folder;
    folder.AppendBytes(pBuffer, dropSlash ? slash : slash + 1);
    return folder;
}

bool operator==(const String& a, const String& b)
{
    return a.GetCharCount() == b.GetCharCount() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharCount()) == 0;
}

// Null equals an empty text. Unlike the comparison above, this one ends at the first zero byte.
bool operator==(const String& a, const char* b) { return std::strcmp(a.GetBuffer(), b ? b : "") == 0; }
}
