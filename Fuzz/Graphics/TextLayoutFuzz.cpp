// Lays out arbitrary bytes as UTF-8 and as bytes with a texture font of the Arabic code page: the
// first bytes choose the box, spacing, clipping and cursor. No read may leave the text or the run.

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <cstdint>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

GFXFont* gFont = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gFont)
    {
        static ResourceFactory factory;
        factory.SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
        Resource* font = nullptr;
        GFXFont::Allocate(font);
        gFont = static_cast<GFXFont*>(font);
        gFont->SetCodePage(6);
        gFont->FillCodePageTable();
    }
    if (size < 4 || size > 4096)
        return 0;
    const float box = float(data[0]) / 16.0f, height = float(data[1] % 64 + 1) / 64.0f;
    const uint8 clip = data[2] & 1;
    const char* text = reinterpret_cast<const char*>(data + 4);
    const uint32 length = uint32(size - 4);
    for (const bool utf8 : {true, false})
    {
        // Exactly the room the run needs: the sanitizer sees any step past it.
        std::vector<uint16> glyphs(2 * size_t(length) + 1);
        std::vector<Vector2> positions(glyphs.size());
        std::vector<float> widths(glyphs.size());
        uint32 count = 0;
        uint16 cursor = data[3];
        if (!gFont->TextToGlyphIndices(glyphs.data(), count, text, length, cursor, utf8))
            continue;
        gFont->ApplyArabicShaping(glyphs.data(), 0, count);
        gFont->ReverseGlyphsRightToLeft(glyphs.data(), 0, count);
        bool truncated = false;
        // Reached for what they read: the answers do not matter here.
        (void)gFont->ComputeTextLayout(glyphs.data(), count, uint32(glyphs.size()), cursor, truncated,
                                       {.bFixedWidth = (data[3] & 2) != 0,
                                  .fLetterSpacing = 0.05f,
                                  .fLineSpacing = 0.1f,
                                  .fHeight = height,
                                  .fBoxWidth = box,
                                  .iClip = clip,
                                  .pPositions = positions.data(),
                                  .pWidths = widths.data()});
        (void)gFont->GetTextWidth(glyphs.data(), data[3] & 4, 0.1f, 0, count);
    }
    return 0;
}
