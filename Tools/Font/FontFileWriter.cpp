/*
 * Lays out a font description as a tagged, versioned stream: a header, a body that depends on the
 * font type, then the character scale. Write does the layout; the buffer and file entry points
 * hand it to WriterOutput, which runs it on an in-memory file.
 */
#include "Tools/Font/FontFileWriter.h"

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tools/Common/WriterOutput.h"

#include <cstring>

namespace Quorin::Tools
{
// A width of 255 is the whole cell, so glyphs left unset count as full width.
FontDescription::FontDescription() { std::memset(aWidths, 255, sizeof aWidths); }

void FontFileWriter::Write(const FontDescription& description, EngineCore::File& file)
{
    using EngineCore::GFXFont;
    // Family names win over a carried font file: when both are set, the bytes are not written.
    const bool dynamic = description.iType == GFXFont::kTypeDynamic, system = dynamic && !description.sSystemFontNames.IsEmpty();
    file << EngineCore::String("RwX") << GFXFont::kVersion;
    // Type in the low byte, code page in the next: type 3 with code page 255 gives 0xFF03.
    file << (uint32(description.iType) | uint32(description.iCodePage) << 8) << (system ? uint32(GFXFont::kFlagSystemFont) : uint32(0));
    if (dynamic)
    {
        file << description.iGlyphPageSize;
        if (system)
            file << description.sSystemFontNames;
        else
        {
            file << description.aFontFile.GetCount();
            file.WriteBuffer(description.aFontFile.GetData(), 1, description.aFontFile.GetCount());
        }
    }
    else
    {
        file << description.sTextureName;
        file.WriteBuffer(description.aWidths, 1, sizeof description.aWidths);
    }
    file << description.fCharacterScale;
}

bool FontFileWriter::WriteToBuffer(const FontDescription& description, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, description, bytes);
}

bool FontFileWriter::WriteToFile(const FontDescription& description, const char* path)
{
    return WriterOutput::ToFile(&Write, description, path, "font");
}
}
