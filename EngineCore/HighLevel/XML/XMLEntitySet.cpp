#include "EngineCore/HighLevel/XML/XMLEntitySet.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr XMLEntity kDefaultEntities[XMLEntitySet::kEntityCount] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};
constexpr XMLEntitySet kDefaultSet(kDefaultEntities);
}

const XMLEntitySet* XMLEntitySet::GetDefault() { return &kDefaultSet; }

uint32 XMLEntitySet::Decode(const char* text, uint32 count, char* out) const
{
    const char* end = text + count;
    char* write = out;
    while (text < end)
    {
        const char* amp = static_cast<const char*>(std::memchr(text, '&', size_t(end - text)));
        const char* stop = amp ? amp : end;
        std::memmove(write, text, size_t(stop - text));
        write += stop - text;
        text = stop;
        if (!amp)
            break;
        const uint32 left = uint32(end - amp);
        const XMLEntity* match = nullptr;
        // Entities are a few bytes: a loop beats a call.
        for (const XMLEntity& entity : aEntities)
        {
            uint32 same = 0;
            if (entity.iLength <= left)
                while (same < entity.iLength && amp[same] == entity.pText[same])
                    ++same;
            if (same == entity.iLength)
            {
                match = &entity;
                break;
            }
        }
        *write++ = match ? match->cCharacter : '&';
        text += match ? match->iLength : 1;
    }
    return uint32(write - out);
}
}
