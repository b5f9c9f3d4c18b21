#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
// The log line of a refused text, shared by every tag.
void LogRefusedText(uint8 tag, uint32 length);

// A string whose own copy of its text is also counted under `Tag`, so that a budget gating the tag
// sees texts that live in the string pools. Made from a plain string or a literal it only refers to
// that text, uncounted, which is what a lookup key needs; copies own and count theirs. An assignment
// the gate refuses leaves the string empty; a copy it refuses keeps its text uncounted (a container
// cannot drop a copy), so callers that must respect the budget ask `Fits` before they copy.
template <uint8 Tag>
class CountedString : public String
{
public:
    CountedString() = default;
    CountedString(const String& text) { Refer(text.GetBuffer(), text.GetLength()); }
    CountedString(const char* text) { Refer(text, text ? uint32(std::strlen(text)) + 1 : 0); }
    CountedString(const CountedString& other) : String() { Copy(other); }
    CountedString(CountedString&& other) noexcept : String(std::move(other)), iCounted(std::exchange(other.iCounted, 0)) {}
    ~CountedString() { Release(); }

    CountedString& operator=(const CountedString& other) { return Set(other); }
    CountedString& operator=(CountedString&& other) noexcept
    {
        String::operator=(std::move(other));
        std::swap(iCounted, other.iCounted);
        return *this;
    }
    CountedString& operator=(const String& text) { return Set(text); }
    CountedString& operator=(const char* text)
    {
        String referred;
        referred.Refer(text, text ? uint32(std::strlen(text)) + 1 : 0);
        return Set(referred);
    }

    // Whether a text of `length` bytes may be counted now.
    [[nodiscard]] static bool Fits(uint64 length)
    {
        if (!Memory::Charge(Tag, length))
            return false;
        Memory::Discharge(Tag, length);
        return true;
    }

private:
    CountedString& Set(const String& text)
    {
        if (&text == this)
            return *this;
        if (!Fits(text.GetLength()))
        {
            Release();
            LogRefusedText(Tag, text.GetLength());
            return *this;
        }
        Copy(text);
        return *this;
    }
    // The copy lives in the string pools, which the count stands for: it is charged to no script's
    // account besides.
    void Copy(const String& text)
    {
        const Memory::Uncounted uncounted;
        Memory::Discharge(Tag, std::exchange(iCounted, 0));
        String::operator=(text);
        iCounted = Memory::Charge(Tag, GetLength()) ? GetLength() : 0;
    }
    void Release()
    {
        Memory::Discharge(Tag, std::exchange(iCounted, 0));
        String::Empty();
    }

    uint32 iCounted = 0;
};
}
