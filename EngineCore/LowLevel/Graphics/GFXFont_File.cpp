/*
 * Reads and writes the font file: a packed type and code page word and the flags, then one branch
 * for dynamic fonts and one for texture and digit fonts, and the character scale last.
 * LoadFromFile reads later additions only if the file's version has them, while Save writes the
 * newest layout in the same order, so the two must change together. Bad optional values fall back
 * with a warning; a bad type or missing data fails the load.
 */
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint16 kLargestGlyphPage = 4096;
constexpr uint16 kSmallestFilePage = 16;

// The bit test passes powers of two: 512 & 511 is 0, but 768 & 767 is 512. Zero would pass it too
// and is stopped by the lower bound.
bool IsGlyphPageSize(uint16 size) { return size >= kSmallestFilePage && size <= kLargestGlyphPage && (size & (size - 1)) == 0; }
}

bool GFXFont::Load()
{
    File file;
    if (!OpenForLoad(file, true, nullptr, false))
        return false;
    return LoadFromFile(file);
}

bool GFXFont::LoadFromFile(File& file)
{
    uint8 version = 0;
    if (!ReadHeader(file, version, kVersion) || version > kVersion)
        return false;
    uint32 typeWord = 0;
    file >> typeWord >> iFlags;
    // A word of 0x0103 is type 3 with code page 1; the upper 16 bits are ignored.
    const uint8 type = uint8(typeWord), codePage = uint8(typeWord >> 8);
    if (file.HasReadPastEnd() || type < kTypeTexture || type > kTypeDynamic)
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid font type %u in '%s'", unsigned(type), GetName().GetBuffer());
        file.Close();
        return false;
    }
    // The type has to be set before FillCodePageTable runs, since only texture fonts get a filled
    // table.
    iType = type;
    iCodePage = kNoCodePage;
    if (codePage != kNoCodePage)
    {
        if (IsKnownCodePage(codePage))
            iCodePage = codePage;
        else
            Log::WarningF(LogCategory::kLoadSave, "Unknown code page %u in font '%s', using none", unsigned(codePage), GetName().GetBuffer());
        FillCodePageTable();
    }

    if (iType == kTypeDynamic)
    {
        // Older files carry no page size, so the font keeps the one it has.
        if (version >= 3)
        {
            uint16 requested = 0;
            file >> requested;
            // The page is 16 x 16 cells of whole pixels on a texture the device takes.
            if (IsGlyphPageSize(requested))
                iRequestedGlyphPageSize = requested;
            else
                Log::WarningF(LogCategory::kLoadSave, "Invalid glyph page size %u in font '%s', using %u", unsigned(requested), GetName().GetBuffer(),
                              unsigned(iRequestedGlyphPageSize));
        }
        if (iFlags & kFlagSystemFont)
        {
            file >> sSystemFontNames;
            // The result is not checked: a system font that cannot be found does not fail the
            // load.
            LoadSystemFont();
        }
        else
        {
            uint32 size = 0;
            file >> size;
            // The bytes still belong to the file here; SetFontFile copies them, so the file can be
            // closed afterwards. A size of 0 gives null, which is no error and stores an empty
            // font file.
            const uint8* bytes = size ? file.ReadInPlace(size, 1) : nullptr;
            if (size && !bytes)
            {
                Log::WarningF(LogCategory::kLoadSave, "Font file of %u bytes cut short in '%s'", unsigned(size), GetName().GetBuffer());
                file.Close();
                return false;
            }
            if (!SetFontFile(bytes, size))
            {
                file.Close();
                return false;
            }
        }
        if (!file.HasReadPastEnd())
            InitDynamicFont();
    }
    else
    {
        String name;
        file >> name;
        GFXTexture* texture = nullptr;
        if (name.IsEmpty())
            Log::Warning(LogCategory::kLoadSave, "Null Texture name, discarding it.");
        else if (!(texture = static_cast<GFXTexture*>(GFXMaterialMaps::FetchByName(GFXTexture::kResourceType, name))))
            Log::WarningF(LogCategory::kLoadSave, "Invalid Texture '%s', discarding it.", name.GetBuffer());
        // A missing texture is stored as null and the load goes on. The font holds its own
        // reference, so the fetched one is released next.
        SetTexture(texture);
        if (texture)
            texture->Release();
        // Only widths are stored in the file, not heights or offsets; version 1 files leave the
        // widths as they are.
        if (version >= 2)
            file.ReadBuffer(oGlyphTables.aWidths, 1, sizeof oGlyphTables.aWidths);
    }
    if (version >= 4)
    {
        float scale = 1.0f;
        file >> scale;
        fCharacterScale = std::isfinite(scale) ? scale : 1.0f;
    }
    // Covers the reads of both branches and the scale. On false, the font keeps the fields set so
    // far.
    const bool complete = !file.HasReadPastEnd();
    if (!complete)
        Log::WarningF(LogCategory::kLoadSave, "Font file '%s' is cut short", GetName().GetBuffer());
    file.Close();
    return complete;
}

bool GFXFont::Reload()
{
    // The old texture, face and pages go first, so that the new load does not start on top of
    // them.
    SetTexture(nullptr);
    ReleaseRasterisers();
    ClearGlyphPages();
    return ResourceSupport::Reload(*this);
}

bool GFXFont::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path,
                                 [this](File& file)
                                 {
                                     // A dynamic font without a code page is written as 0xFF03.
                                     file << (uint32(iType) | uint32(iCodePage) << 8) << iFlags;
                                     if (iType == kTypeDynamic)
                                     {
                                         file << iRequestedGlyphPageSize;
                                         if (iFlags & kFlagSystemFont)
                                             file << sSystemFontNames;
                                         else
                                         {
                                             // The size goes before the bytes, because the loader
                                             // needs it to know how many follow.
                                             file << oFontFile.GetDataSize();
                                             file.WriteBuffer(oFontFile.GetData(), 1, oFontFile.GetDataSize());
                                         }
                                     }
                                     else
                                     {
                                         file << GFXMaterialMaps::GetNameForFile(pTexture);
                                         file.WriteBuffer(oGlyphTables.aWidths, 1, sizeof oGlyphTables.aWidths);
                                     }
                                     file << fCharacterScale;
                                 });
}
}
