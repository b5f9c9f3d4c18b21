#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Quorin;
using namespace Quorin::EngineCore;

// Walks a terminated text the way fonts and HUD texts do, and maps it as a locale code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char* text = static_cast<unsigned char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;

    const unsigned char* cursor = text;
    while (*cursor)
    {
        uint32 codePoint = 0;
        const uint32 length = UTF8::Decode(cursor, &codePoint);
        if (length == 0)
        {
            ++cursor;
            continue;
        }
        char encoded[4];
        const uint32 count = UTF8::Encode(codePoint, encoded);
        if (codePoint <= UTF8::kLargestCodePoint && (count == 0 || count > 4))
            std::abort();
        cursor += length;
    }
    // Reached for what they read: the answers do not matter here.
    (void)System::GetLanguageIndex(reinterpret_cast<const char*>(text));
    std::free(text);
    return 0;
}
