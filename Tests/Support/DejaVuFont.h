#pragma once

#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace Quorin::EngineCore::Testing
{
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// `font` made a dynamic font of DejaVu Sans with glyph pages of `pageSize` pixels; false when the file
// cannot be read or the font not set up.
inline bool MakeDejaVuFont(GFXFont& font, uint16 pageSize = 256)
{
    font.SetType(GFXFont::kTypeDynamic);
    std::ifstream in(kDejaVuSans, std::ios::binary);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    font.SetRequestedGlyphPageSize(pageSize);
    return !bytes.empty() && font.SetFontFile(bytes.data(), uint32(bytes.size())) && font.InitDynamicFont();
}
}
