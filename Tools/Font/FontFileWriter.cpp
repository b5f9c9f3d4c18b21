#include "Tools/Font/FontFileWriter.h"

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
void FontFileWriter::Write(const FontDescription& description, EngineCore::File& file)
{
    using EngineCore::GFXFont;
    file << EngineCore::String("RwX") << GFXFont::kVersion;
    file << (uint32(GFXFont::kTypeDynamic) | uint32(GFXFont::kNoCodePage) << 8) << GFXFont::kFlagSystemFont;
    file << description.iGlyphPageSize << description.sSystemFontNames << description.fCharacterScale;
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
