#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The engine's text: an owned copy of its characters in a string-pool buffer. `GetLength` counts the
// terminator; a length of 0 or 1 is empty. A buffer holds the capacity of its length's pool size class,
// so changes within that class stay in place, and any other length takes a new buffer (a long text
// grown by appending keeps room for half as much again); copies are deep. Lengths are summed in 64
// bits, C texts' lengths taken whole: a text that would pass `kMaxLength` stays as it was, with a
// warning, and no length wraps.
// Positions are 0-based, kNotFound when absent.
class String
{
public:
    String() = default;
    // The longest text a string holds, terminator included.
    static constexpr uint64 kMaxLength = 0xFFFFFFFFu;

    String(const char* text)
    {
        if (text)
            AppendBytes(text, __builtin_strlen(text));
    }
    String(uint32 value, uint32 base);
    explicit String(float value);
    String(const String& other);
    String(String&& other) noexcept;
    ~String()
    {
        if (iCapacity)
            ReleaseBuffer();
    }

    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    // `length` bytes of `text`, the last its terminator: no search for the end of a known text.
    String& Assign(const char* text, uint64 length);
    // `count` characters of `chars` and a terminator: a piece of a longer text, copied once.
    String& AssignChars(const char* chars, uint64 count);

    // Results longer than 2047 characters are cut.
    String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Empty();
    // Refers to `length` bytes (terminator included) that the caller keeps alive and unchanged for as
    // long as this string refers to them; its first change copies them into a buffer of its own.
    void Refer(const char* text, uint32 length)
    {
        if (iCapacity)
            ReleaseBuffer();
        const bool empty = length <= 1;
        pBuffer = empty ? nullptr : const_cast<char*>(text);
        iLength = empty ? 0 : length;
    }

    [[nodiscard]] uint32 GetLength() const { return iLength; }
    [[nodiscard]] uint32 GetCharCount() const { return iLength ? iLength - 1 : 0; }
    [[nodiscard]] bool IsEmpty() const { return iLength <= 1; }
    // Never null: "" when empty.
    [[nodiscard]] const char* GetBuffer() const { return pBuffer ? pBuffer : ""; }
    char operator[](uint32 index) const { return pBuffer[index]; }

    String& operator+=(const String& other);
    // Inline, so that the length of a literal is known where it is written.
    String& operator+=(const char* text) { return text ? AppendBytes(text, __builtin_strlen(text)) : *this; }
    String& operator+=(char c);
    String& Append(const char* text);
    // Room for a text of `length` bytes (terminator included), so that appends up to it stay in
    // place; false, the string as it was, when it cannot be had.
    bool Reserve(uint64 length);
    String& AddData(uint32 count, const char* data);
    String& InsertData(const String& other, uint32 position);
    String& RemoveData(uint32 position, uint32 count);
    String& Replace(char from, char to);
    // False, the text as it was, when the result would pass `maxLength` bytes (terminator included)
    // or its memory cannot be had. A caller that gives `wanted` learns the result's length, and logs
    // a refusal by `maxLength` itself.
    bool Replace(const String& from, const String& to, uint64 maxLength = kMaxLength, uint64* wanted = nullptr);
    String& TrimLeft(const char* set);
    String& TrimRight(const char* set);

    [[nodiscard]] uint32 FindFirst(const char* text, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true, bool wholeWord = false) const;
    [[nodiscard]] uint32 FindLast(const char* text, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true, bool wholeWord = false) const;
    [[nodiscard]] uint32 FindFirstOf(const char* set, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true) const;
    [[nodiscard]] uint32 FindLastOf(const char* set, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true) const;
    [[nodiscard]] bool BeginsWith(const String& other) const;
    [[nodiscard]] bool EndsWith(const String& other) const;
    [[nodiscard]] int Compare(const String& other, bool caseSensitive = true) const;
    [[nodiscard]] bool WildcardMatch(const char* pattern, uint32 start = 0, bool caseSensitive = true) const;
    // Pattern search (see `StringPattern`); `to` is exclusive, kNotFound for the end of the text.
    [[nodiscard]] bool FindFirstMatching(const char* pattern, int& matchStart, int& matchEnd, uint32 from = 0, uint32 to = kNotFound) const;

    // Conversions (see `StringConversion`); outputs are optional.
    [[nodiscard]] bool ToUInt(uint32* out = nullptr) const;
    [[nodiscard]] bool ToFloat(float* out = nullptr) const;
    [[nodiscard]] bool ToBoolean(bool* out = nullptr) const;
    static bool ParseFloat(const char* text, uint32 count, bool strict, float* out);

    // Encodings in place (see `StringEncoding`). EncodeUTF8 replaces this text with a copy of
    // `source` whose escapes are written as UTF-8.
    String& EncodeHTML();
    String& DecodeHTML();
    String& EncodeURL();
    String& DecodeURL();
    String& EncodeUTF8(const String& source, const char* escapeFormat);

    [[nodiscard]] bool SplitPath(String& folder, String& name, bool dropSlash) const;
    [[nodiscard]] String GetDirectory(bool dropSlash, bool emptyWhenNone) const;

    // Same length and bytes.
    friend bool operator==(const String& a, const String& b);
    friend bool operator==(const String& a, const char* b);

private:
    // Puts `buffer`, obtained for `room` bytes and holding `length`, in place of the current one, which
    // goes back to the pools.
    void Adopt(char* buffer, uint32 length, uint32 room);
    void Adopt(char* buffer, uint32 length) { Adopt(buffer, length, length); }
    void ReleaseBuffer();
    // Whether the current buffer is the one a text of `length` bytes would get.
    [[nodiscard]] bool Holds(uint32 length) const;
    // Inline while the buffer has room, so appending a literal in place costs a few moves.
    String& AppendBytes(const char* data, uint64 count)
    {
        const uint32 chars = GetCharCount();
        if (!count || uint64(chars) + count + 1 > iCapacity)
            return AppendToNewBuffer(data, count);
        // `data` may lie in this buffer, but only before `chars`.
        __builtin_memcpy(pBuffer + chars, data, count);
        pBuffer[chars + count] = 0;
        iLength = uint32(chars + count + 1);
        return *this;
    }
    String& AppendToNewBuffer(const char* data, uint64 count);

    uint32 iLength = 0;
    // Bytes of the current buffer; 0 when there is none or when it is referred to, not owned.
    uint32 iCapacity = 0;
    char* pBuffer = nullptr;
};

// A copy whose memory was refused stays empty.
inline bool IsWholeCopy(const String& copy, const String& original) { return copy.GetLength() == original.GetLength(); }
}
