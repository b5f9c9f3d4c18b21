#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
struct XMLEntity
{
    char cCharacter;
    const char* pText;
    uint32 iLength;
};

// The characters that XML text spells as entities, with a byte map so that encoding tests each
// character once.
class XMLEntitySet
{
public:
    static constexpr uint32 kEntityCount = 5;
    static constexpr uint8 kNoEntity = 0xFF;

    // &amp; &quot; &apos; &lt; &gt;
    [[nodiscard]] static const XMLEntitySet* GetDefault();

    [[nodiscard]] uint32 GetCount() const { return kEntityCount; }
    [[nodiscard]] const XMLEntity& GetAt(uint32 index) const { return aEntities[index]; }
    // The entity index of a character, kNoEntity when it is written as is.
    [[nodiscard]] uint8 GetIndexOf(char c) const { return aIndices[uint8(c)]; }

    // Writes `[text, text + count)` with every entity replaced by its character into `out`, which holds
    // `count` bytes at least; returns the decoded length. Only complete entities (";" included) decode;
    // with `blankReferences` (an attribute value) so do the references to a tab, a line feed or a
    // carriage return ("&#10;", "&#xA;" and the like), which the writer writes so.
    uint32 Decode(const char* text, uint32 count, char* out, bool blankReferences = false) const;
    // How an attribute value's tab, line feed or carriage return is written ("&#9;", "&#10;", "&#13;"):
    // a reader turns them into blanks, or trims them, where they stand as they are. Null for any other.
    [[nodiscard]] static const char* GetBlankReference(char c) { return c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : nullptr; }

    constexpr XMLEntitySet(const XMLEntity (&entities)[kEntityCount]) : aEntities{}, aIndices{}
    {
        for (uint32 i = 0; i < 256; ++i)
            aIndices[i] = kNoEntity;
        for (uint32 i = 0; i < kEntityCount; ++i)
        {
            aEntities[i] = entities[i];
            aIndices[uint8(entities[i].cCharacter)] = uint8(i);
        }
    }

private:
    XMLEntity aEntities[kEntityCount];
    uint8 aIndices[256];
};
}
