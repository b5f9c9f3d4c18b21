/*
 * Maps character codes to glyph indices and glyph indices to cell metrics, and looks after the
 * texture, font face and glyph pages behind them. A code goes through GetGlyphIndex first;
 * GetGlyphMetrics then looks the index up in the font's own tables or, for a dynamic font, in
 * those of the page named by the index's high byte. A new font file may only be set once the old
 * face is gone.
 */
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Digit fonts: '0' to '9', then the signs in this order, 15 for anything else, 16 and 17 for line
// feed and carriage return.
uint16 GetDigitGlyph(uint8 c)
{
    if (c >= '0' && c <= '9')
        return uint16(c - '0');
    constexpr struct
    {
        char cCharacter;
        uint8 iGlyph;
    } kSigns[] = {{'-', 10}, {'+', 11}, {'.', 12}, {'/', 13}, {'%', 14}, {'\n', 16}, {'\r', 17}};
    for (const auto& sign : kSigns)
        if (c == uint8(sign.cCharacter))
            return sign.iGlyph;
    return 15;
}
}

GFXFont::GFXFont() : Resource(kResourceType)
{
    // Until a file or a setter says otherwise a glyph fills its cell: 255 reads back as 1.0, while
    // the offsets keep their zero.
    std::memset(oGlyphTables.aWidths, 255, sizeof oGlyphTables.aWidths);
    std::memset(oGlyphTables.aHeights, 255, sizeof oGlyphTables.aHeights);
    // Glyph pages hold one byte a pixel where the device prefers alpha textures (programs), two where
    // it takes luminance-alpha ones (the fixed pipeline), else four.
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    // Without a host or its capability call the default of 4 bytes stays.
    if (host && host->pfnGetCaps)
        iGlyphPagePixelSize = host->pfnGetCaps(host->pDevice).bFixedFunctionPipeline ? 2 : 1;
}

GFXFont::~GFXFont()
{
    SetTexture(nullptr);
    ReleaseRasterisers();
    ClearGlyphPages();
}

bool GFXFont::Allocate(Resource*& resource) { return ResourceSupport::Create<GFXFont>(resource, "Not enough memory to allocate font"); }

void GFXFont::Release()
{
    if (DropReference())
        delete this;
}

void GFXFont::SetTexture(GFXTexture* texture) { HoldReference(pTexture, texture); }

bool GFXFont::SetFontFile(const uint8* bytes, uint32 size)
{
    // The face reads the file where it lies.
    ReleaseRasterisers();
    oFontFile.SetDataSize(0);
    // An empty font file counts as success and leaves the buffer empty.
    return size == 0 || oFontFile.AddData(size, bytes);
}

bool GFXFont::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pTexture && ResourceSupport::SearchResource(*pTexture, GFXTexture::kResourceType, kind, refs, onlyFlagged);
}

uint16 GFXFont::GetGlyphIndex(uint32 code) const
{
    switch (iType)
    {
    case kTypeDynamic:
    {
        // Control codes skip the table, so a line feed (10) becomes 0xFF0A, slot 10 of page 255.
        if (code <= 13)
            return uint16(kControlGlyphs + code);
        const uint16* glyph = oGlyphTable.Get(code);
        return glyph ? *glyph : 0;
    }
    case kTypeDigits:
        return GetDigitGlyph(uint8(code));
    case kTypeTexture:
    {
        // These codes are their own glyph index, 65 giving 65; only higher ones need the table
        // built from the code page.
        if (code <= 255)
            return uint16(code);
        const uint16* glyph = oGlyphTable.Get(code);
        return glyph ? *glyph : 0;
    }
    default:
        return 0;
    }
}

const GFXFont::GlyphTables* GFXFont::GetGlyphTables(uint16 glyph) const
{
    if (iType != kTypeDynamic)
        return &oGlyphTables;
    // Glyph 0x0123 is slot 0x23 of page 1. Control glyphs name page 255, which fails the bound
    // check while there are fewer than 256 pages and so gives null.
    const uint32 page = glyph >> 8;
    return page < aGlyphPages.GetCount() ? &aGlyphPages[page] : nullptr;
}

// Control glyphs (and glyphs of pages not made) have no width or offset and a full height.
GFXFont::GlyphMetrics GFXFont::GetGlyphMetrics(uint16 glyph) const
{
    const GlyphTables* tables = GetGlyphTables(glyph);
    if (!tables)
        return {0.0f, 1.0f, 0.0f, 0.0f};
    const uint32 slot = glyph & 0xFF;
    // A stored width of 51 gives 0.2 of the cell, an offset of -127 gives -1.0.
    return {float(tables->aWidths[slot]) / 255.0f, float(tables->aHeights[slot]) / 255.0f, float(tables->aXOffsets[slot]) / 127.0f,
            float(tables->aYOffsets[slot]) / 127.0f};
}

float GFXFont::GetGlyphWidth(uint16 glyph) const { return GetGlyphMetrics(glyph).fWidth; }
float GFXFont::GetGlyphHeight(uint16 glyph) const { return GetGlyphMetrics(glyph).fHeight; }
float GFXFont::GetGlyphXOffset(uint16 glyph) const { return GetGlyphMetrics(glyph).fXOffset; }
float GFXFont::GetGlyphYOffset(uint16 glyph) const { return GetGlyphMetrics(glyph).fYOffset; }
}
