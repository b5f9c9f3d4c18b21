// Reads arbitrary bytes as a font file, lays out a text with it and draws nothing: the file's type,
// code page, page size and embedded font file must be checked before use.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstdint>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

ResourceFactory* gFactory = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gFactory)
    {
        gFactory = new ResourceFactory();
        gFactory->SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
        gFactory->SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(gFactory);
    }
    if (size > 1 << 20)
        return 0;
    GFXFont* font = static_cast<GFXFont*>(gFactory->CreateTemporaryResource(GFXFont::kResourceType));
    File file;
    file.OpenInMemory(true);
    file.AddData(uint32(size), data);
    if (font->LoadFromFile(file))
    {
        const char text[] = "Fuzz \xD9\x84\xD8\xA7 12,3\n\tend";
        const uint32 length = sizeof text - 1;
        uint16 glyphs[2 * length + 1];
        uint32 count = 0;
        uint16 cursor = 3;
        font->PreloadGlyphs(text, length, true);
        if (font->TextToGlyphIndices(glyphs, count, text, length, cursor, true))
        {
            bool truncated = false;
            // Reached for what they read: the answers do not matter here.
            (void)font->ComputeTextLayout(glyphs, count, 2 * length + 1, cursor, truncated,
                                          {.fLetterSpacing = 0.1f, .fLineSpacing = 0.2f, .fHeight = 0.3f, .fBoxWidth = 2.0f, .iClip = 1});
            (void)font->GetTextWidth(glyphs, false, 0.0f, 0, count);
        }
    }
    font->Release();
    return 0;
}
