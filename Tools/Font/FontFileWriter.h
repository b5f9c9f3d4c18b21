#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// A dynamic font that draws with the machine's own font of one of its families, found when the font
// loads: the family names, comma-separated, the glyph page's side in pixels and the glyph scale.
struct FontDescription
{
    EngineCore::String sSystemFontNames;
    uint16 iGlyphPageSize = 256;
    float fCharacterScale = 1.0f;
};

// Writes font files ("fnt") of the newest version.
class FontFileWriter
{
public:
    static void Write(const FontDescription& description, EngineCore::File& file);
    static bool WriteToBuffer(const FontDescription& description, EngineCore::Buffer& bytes);
    static bool WriteToFile(const FontDescription& description, const char* path);
};
}
