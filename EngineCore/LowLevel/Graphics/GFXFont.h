#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTextLayoutSettings.h"

namespace Quorin::EngineCore
{
class File;
class GFXTexture;
class Vector2;

// The font resource (kind 4, "Fonts/", "fnt"): a texture font of 256 glyphs of an 8-bit code page, a
// digit font of 18 glyphs, or a dynamic font whose glyphs are rasterised on demand by FreeType into
// glyph pages of 16 x 16 cells. It also turns text into glyph indices and lays them out into lines.
//
// Everything read from a font file is checked before use: the type and code page against their
// tables, the page size against the device, the embedded font file against the bytes present.
class GFXFont : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kFont;
    static constexpr uint8 kVersion = 4;

    enum Type : uint8
    {
        kTypeTexture = 1,
        kTypeDigits = 2,
        kTypeDynamic = 3
    };
    static constexpr uint32 kFlagSystemFont = 0x1;
    static constexpr uint8 kNoCodePage = 255;
    // A glyph run's line break, and "no cursor".
    static constexpr uint16 kLineBreak = 0xFFFF;
    static constexpr uint16 kNoCursor = 0xFFFF;
    // Glyphs of page 255 are the control characters 0 to 13, never rasterised.
    static constexpr uint16 kControlGlyphs = 0xFF00;
    static constexpr uint32 kCellsPerSide = 16;

    // The metrics of 256 glyphs: widths and heights as fractions of the cell x 255, offsets x 127.
    struct GlyphTables
    {
        uint8 aWidths[256];
        uint8 aHeights[256];
        int8 aXOffsets[256];
        int8 aYOffsets[256];
    };
    // One dynamic glyph page: the metrics of its 256 slots and its texture.
    struct GlyphPage : GlyphTables
    {
        GFXTexture* pTexture;
        GFXTexture* pSecondTexture;
    };

    // The factory's create function of kind 4.
    static bool Allocate(Resource*& resource);
    void Release() override;

    bool Load() override;
    bool LoadFromFile(File& file);
    bool Reload() override;
    bool Save(const String& path) override;
    // The glyph texture of a texture or digit font.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;

    void SetTexture(GFXTexture* texture);
    [[nodiscard]] GFXTexture* GetTexture() const { return pTexture; }
    void SetType(uint8 type) { iType = type; }
    [[nodiscard]] uint8 GetType() const { return iType; }
    // A code that is not in the table becomes "none".
    void SetCodePage(uint8 codePage);
    [[nodiscard]] uint8 GetCodePage() const { return iCodePage; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] float GetCharacterScale() const { return fCharacterScale; }
    void SetCharacterScale(float scale) { fCharacterScale = scale; }
    void SetGlyphWidth(uint8 glyph, uint8 width) { oGlyphTables.aWidths[glyph] = width; }
    [[nodiscard]] const String& GetSystemFontNames() const { return sSystemFontNames; }
    void SetSystemFontNames(const String& names) { sSystemFontNames = names; }
    [[nodiscard]] const Buffer& GetFontFile() const { return oFontFile; }
    // A dynamic font's embedded font file (copied).
    bool SetFontFile(const uint8* bytes, uint32 size);
    [[nodiscard]] uint16 GetRequestedGlyphPageSize() const { return iRequestedGlyphPageSize; }
    void SetRequestedGlyphPageSize(uint16 size) { iRequestedGlyphPageSize = size; }
    [[nodiscard]] uint16 GetGlyphPageSize() const { return iGlyphPageSize; }
    [[nodiscard]] uint8 GetGlyphPagePixelSize() const { return iGlyphPagePixelSize; }

    // Rebuilds a texture font's glyph table from its code page; other fonts get an empty table.
    void FillCodePageTable();
    // The Unicode character of byte `b` of code page `codePage` (0 for none or an unknown page).
    [[nodiscard]] static uint16 GetCodePageCharacter(uint8 codePage, uint8 b);
    [[nodiscard]] static bool IsKnownCodePage(uint8 codePage);

    // 0 when the font has no glyph for the character.
    [[nodiscard]] uint16 GetGlyphIndex(uint32 code) const;
    // Fractions of the cell: widths and heights 0..1, offsets -1..1.
    struct GlyphMetrics
    {
        float fWidth;
        float fHeight;
        float fXOffset;
        float fYOffset;
    };
    // All four at once, for the loops that place every glyph.
    [[nodiscard]] GlyphMetrics GetGlyphMetrics(uint16 glyph) const;
    [[nodiscard]] float GetGlyphWidth(uint16 glyph) const;
    [[nodiscard]] float GetGlyphHeight(uint16 glyph) const;
    [[nodiscard]] float GetGlyphXOffset(uint16 glyph) const;
    [[nodiscard]] float GetGlyphYOffset(uint16 glyph) const;

    // Dynamic glyph pages.
    bool InitDynamicFont();
    // Finds the first of the system font names that the system's font folder holds, else the default
    // family; true when a font file was loaded.
    bool LoadSystemFont();
    // Makes sure every character of the text has a glyph; false unless the font is dynamic.
    bool PreloadGlyphs(const char* text, uint32 length, bool utf8);
    bool AddGlyph(uint32 code);
    bool CreateGlyphPage();
    // One pixel of a glyph page: `coverage` the glyph's grey value there.
    void WriteGlyphPixel(uint8* pixel, uint8 coverage) const;
    bool RasteriseGlyphFreeType(uint32 code, uint32 page, uint32 slot);
    // The platform's own font rasteriser: this platform finds system fonts as files and draws them with
    // FreeType, so it has none.
    bool RasteriseGlyphSystem(uint32 code, uint32 page, uint32 slot);
    void UploadGlyphPage(uint32 page);
    [[nodiscard]] GFXTexture* GetGlyphPageTexture(uint32 page);
    [[nodiscard]] uint32 GetGlyphPageCount() const { return aGlyphPages.GetCount(); }
    [[nodiscard]] const GlyphPage* GetGlyphPage(uint32 page) const { return page < aGlyphPages.GetCount() ? &aGlyphPages[page] : nullptr; }
    // Appends the distinct pages of the glyphs (control glyphs have none) to `pages` (`pageCount` in
    // and out, at most `capacity`); false for fonts without pages.
    bool CollectGlyphPages(const uint16* glyphs, uint32 count, uint8* pages, uint32& pageCount, uint32 capacity) const;
    void ClearGlyphPages();
    void ReleaseRasterisers();
    [[nodiscard]] bool HasRasteriser() const { return pFace != nullptr; }
    [[nodiscard]] uint16 GetNextGlyphSlot() const { return iNextGlyphSlot; }
    // The shared FreeType library goes (engine shutdown).
    static void ShutdownFreeType();
    // Engine option 50: the largest glyph page side, 0 for no limit.
    static void SetMaxDynamicFontSize(uint32 size);

    // Text to glyphs and lines. Glyph runs end with 0; `kLineBreak` marks a break inside a laid-out run.
    // `glyphs` has room for `length` + 1 entries. The cursor is a byte offset on input and a glyph
    // index on output.
    bool TextToGlyphIndices(uint16* glyphs, uint32& count, const char* text, uint32 length, uint16& cursor, bool utf8) const;
    bool ReverseGlyphsRightToLeft(uint16* glyphs, uint32 first, uint32 count) const;
    bool ApplyArabicShaping(uint16* glyphs, uint32 first, uint32 count) const;
    // In character heights.
    [[nodiscard]] float GetTextWidth(const uint16* glyphs, bool fixedWidth, float letterSpacing, uint32 first, uint32 count) const;
    // Wraps the run in place as `settings` say; `capacity` is the room of `glyphs` (and of the
    // positions and widths), which inserted breaks use. `truncated` tells whether clipping cut lines
    // off. Answers the number of breaks.
    [[nodiscard]] uint32 ComputeTextLayout(uint16* glyphs, uint32& count, uint32 capacity, uint16& cursor, bool& truncated,
                             const GFXTextLayoutSettings& settings) const;

private:
    friend class ResourceSupport;
    static constexpr uint16 kSmallestGlyphPage = 16;

    GFXFont();
    ~GFXFont() override;
    void ComputeGlyphPageSize();
    bool InitFreeTypeFace();
    // One character of `text` at `offset`, never reading past `length`; 0 bytes at the end or a NUL,
    // and a 1-byte step with code 0 for a sequence that is not UTF-8.
    static uint32 DecodeCharacter(const char* text, uint32 length, uint32 offset, bool utf8, uint32& code);
    // The metric tables of a glyph: the font's own or its page's; null for control glyphs and missing
    // pages.
    [[nodiscard]] const GlyphTables* GetGlyphTables(uint16 glyph) const;

    uint32 iFlags = 0;
    IntegerHashTable<uint16, kMemoryTagTextures> oGlyphTable;
    float fCharacterScale = 1.0f;
    uint8 iType = kTypeTexture;
    uint8 iCodePage = 0;
    GFXTexture* pTexture = nullptr;
    GlyphTables oGlyphTables = {};
    uint8 iGlyphPagePixelSize = 4;
    uint16 iRequestedGlyphPageSize = 512;
    uint16 iGlyphPageSize = 512;
    Buffer oFontFile;
    void* pFace = nullptr;
    Array<GlyphPage, kMemoryTagTextures> aGlyphPages;
    Array<uint8, kMemoryTagTextures> aPageStaging;
    bool bPageDirty = false;
    uint16 iNextGlyphSlot = 1;
    String sSystemFontNames;
};
}
