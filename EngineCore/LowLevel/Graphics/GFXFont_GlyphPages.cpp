/*
 * Loads dynamic fonts and draws their glyphs through FreeType into square texture pages of 256
 * slots. A glyph index holds its page in the high byte and its slot in the low byte, and index 0
 * stands for no glyph. AddGlyph takes the next slot, opens a page when needed, draws the character
 * and records its index in oGlyphTable. Drawing goes into aPageStaging, one buffer that holds just
 * the newest page, so a page has to be uploaded before the next one is opened. InitDynamicFont
 * must run before glyphs are added, because it settles the page size and opens the face.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kLastGlyphPage = 254;
constexpr uint32 kLongestFontName = 64;

FT_Library gFreeType = nullptr;
uint32 gMaxDynamicFontSize = 0;

// FreeType's blocks come from the engine allocator; its free gives no size, so each block carries it.
constexpr uint32 kBlockHeader = 16;
// The header holds the block's full size, header included. A request for 100 bytes allocates 116,
// stores 116 and returns the address 16 bytes in; the other two callbacks step back by the same 16
// bytes.
void* AllocateFreeType(FT_Memory, long size)
{
    // The sum is made in 64 bits, so a huge size cannot wrap to a small one before the limit is
    // checked.
    if (size < 0 || uint64(size) + kBlockHeader > Memory::kMaxBlockSize)
        return nullptr;
    uint8* block = static_cast<uint8*>(Memory::Allocate(uint32(size) + kBlockHeader, kMemoryTagTextures, __FILE__, __LINE__));
    if (!block)
        return nullptr;
    *reinterpret_cast<uint32*>(block) = uint32(size) + kBlockHeader;
    return block + kBlockHeader;
}
void FreeFreeType(FT_Memory, void* pointer)
{
    if (!pointer)
        return;
    uint8* block = static_cast<uint8*>(pointer) - kBlockHeader;
    Memory::Free(block, *reinterpret_cast<uint32*>(block), kMemoryTagTextures);
}
// FreeType's own figure for the old size is ignored; the header is what Memory::Free and
// Memory::Reallocate go by. It has to be rewritten after each move, or the later free would pass
// the old size.
void* ReallocateFreeType(FT_Memory memory, long, long newSize, void* pointer)
{
    if (!pointer)
        return AllocateFreeType(memory, newSize);
    if (newSize < 0 || uint64(newSize) + kBlockHeader > Memory::kMaxBlockSize)
        return nullptr;
    uint8* block = static_cast<uint8*>(pointer) - kBlockHeader;
    const uint32 oldBytes = *reinterpret_cast<uint32*>(block);
    uint8* moved = static_cast<uint8*>(Memory::Reallocate(block, oldBytes, uint32(newSize) + kBlockHeader, kMemoryTagTextures, __FILE__, __LINE__));
    if (!moved)
        return nullptr;
    *reinterpret_cast<uint32*>(moved) = uint32(newSize) + kBlockHeader;
    return moved + kBlockHeader;
}
// FreeType keeps the pointer to this record for as long as the library lives, so it must not be a
// local.
FT_MemoryRec_ gFreeTypeMemory = {nullptr, AllocateFreeType, FreeFreeType, ReallocateFreeType};

// These codes may legitimately yield no bitmap; RasteriseGlyphFreeType still gives them a slot
// with a width.
bool IsSpace(uint32 code) { return code == 32 || code == 160 || code == 0x3000; }

// System font names come from content: letters, digits, spaces, '-' and '_' only, and short, before
// the platform is asked for the family.
bool BuildSystemFontPath(const String& name, String& path)
{
    if (name.IsEmpty() || name.GetLength() > kLongestFontName)
        return false;
    for (const char* c = name.GetBuffer(); *c; ++c)
    {
        // Dots and slashes are not in the list, so a name cannot carry a path or a file extension.
        const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == ' ';
        if (!allowed)
            return false;
    }
    return System::HasSystemFontFiles(name, path);
}

// Works on the half-open range from begin to end. A range of blanks alone gives an empty string,
// which BuildSystemFontPath then refuses.
String Trim(const char* begin, const char* end)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    String piece;
    piece.AddData(uint32(end - begin), begin);
    return piece;
}

// The nearest power of two, a tie going to the lower one.
uint32 RoundToPowerOfTwo(uint32 value)
{
    uint32 lower = 1;
    // Comparing with half the value keeps the doubling from overflowing. For 100 it stops at 64;
    // 100 is 36 above 64 and 28 below 128, so 128 is returned. For 96 both distances are 32 and 64
    // wins.
    while (lower <= value / 2)
        lower *= 2;
    return value - lower <= uint64(lower) * 2 - value ? lower : lower * 2;
}
}

// Zero means no limit. The value is read when a font computes its page size, so a font that is
// already set up keeps its size until InitDynamicFont runs again.
void GFXFont::SetMaxDynamicFontSize(uint32 size) { gMaxDynamicFontSize = size; }

// Takes the smallest of the font's request, the device's texture limit and the rounded global
// limit. A request of 1024 with a device limit of 4096 and a global limit of 300 gives 256, as 300
// lies nearer to 256 than to 512. The lower bound is applied last and so wins over the limits.
void GFXFont::ComputeGlyphPageSize()
{
    uint32 size = iRequestedGlyphPageSize;
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    if (host && host->pfnGetCaps && host->pfnGetCaps(host->pDevice).iMaxTextureSize)
        size = std::min(size, host->pfnGetCaps(host->pDevice).iMaxTextureSize);
    if (gMaxDynamicFontSize)
        size = std::min(size, RoundToPowerOfTwo(gMaxDynamicFontSize));
    // A cell is at least one pixel.
    iGlyphPageSize = uint16(std::max<uint32>(size, kSmallestGlyphPage));
}

// The table is emptied because its indices refer to slots drawn earlier. The page size is settled
// before the face is opened, and both CreateGlyphPage and the rasteriser derive their dimensions
// from it.
bool GFXFont::InitDynamicFont()
{
    oGlyphTable.RemoveAll();
    ComputeGlyphPageSize();
    return InitFreeTypeFace();
}

// Opens the face once per font; a second call finds pFace set and returns. The FreeType library is
// shared by the fonts and created by the first one that needs it.
bool GFXFont::InitFreeTypeFace()
{
    if (pFace)
        return true;
    if (oFontFile.GetDataSize() == 0)
        return false;
    if (!gFreeType)
    {
        if (FT_New_Library(&gFreeTypeMemory, &gFreeType) != 0)
        {
            // Left null so that the next font tries again.
            gFreeType = nullptr;
            return false;
        }
        // A library made by FT_New_Library has no font drivers; without this call no face could be
        // opened.
        FT_Add_Default_Modules(gFreeType);
    }
    FT_Face face = nullptr;
    // FreeType reads from this memory for as long as the face is open and takes no copy, so
    // oFontFile must keep its data until ReleaseRasterisers has run.
    if (FT_New_Memory_Face(gFreeType, oFontFile.GetData(), FT_Long(oFontFile.GetDataSize()), 0, &face) != 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "Font '%s' holds no font FreeType can read", GetName().GetBuffer());
        return false;
    }
    pFace = face;
    return true;
}

// Fonts must go through ReleaseRasterisers first: FT_Done_Library also destroys faces that are
// still open, which would leave their pFace dangling.
void GFXFont::ShutdownFreeType()
{
    if (gFreeType)
        FT_Done_Library(gFreeType);
    gFreeType = nullptr;
}

// Fills oFontFile from the first candidate that loads; opening the face is left to
// InitFreeTypeFace. The names are tried in their listed order and the platform's default font
// comes last.
bool GFXFont::LoadSystemFont()
{
    if (iType != kTypeDynamic || !(iFlags & kFlagSystemFont))
        return false;
    Array<String, kMemoryTagTextures> candidates;
    const char* names = sSystemFontNames.GetBuffer();
    // "Arial, Noto Sans" gives "Arial" and "Noto Sans". A comma at the very end adds no empty
    // candidate, since the loop stops at the terminator behind it.
    for (const char* start = names; start && *start;)
    {
        const char* comma = std::strchr(start, ',');
        const char* end = comma ? comma : start + std::strlen(start);
        candidates.Add(Trim(start, end));
        start = comma ? comma + 1 : end;
    }
    candidates.Add(String(System::GetDefaultSystemFontName()));
    for (const String& candidate : candidates)
    {
        Log::MessageF(LogCategory::kLoadSave, "Searching for system font: '%s'", candidate.GetBuffer());
        String path;
        if (!BuildSystemFontPath(candidate, path))
            continue;
        Log::MessageF(LogCategory::kLoadSave, "Trying to load system font: '%s'", path.GetBuffer());
        if (oFontFile.LoadFromFile(path.GetBuffer()))
        {
            Log::MessageF(LogCategory::kLoadSave, "Loaded system font: '%s'", path.GetBuffer());
            return true;
        }
    }
    return false;
}

// Adds the characters of the text that have no glyph yet. A character that cannot be added is
// passed over, and the result is still true.
bool GFXFont::PreloadGlyphs(const char* text, uint32 length, bool utf8)
{
    if (iType != kTypeDynamic)
        return false;
    if (aGlyphPages.GetCount() == 0)
        AddGlyph(32);
    uint32 code = 0;
    for (uint32 offset = 0, step; text && (step = DecodeCharacter(text, length, offset, utf8, code)) != 0; offset += step)
        if (GetGlyphIndex(code) == 0)
            AddGlyph(code);
    return true;
}

// Gives the character the next free slot. When drawing fails iNextGlyphSlot does not move, so the
// same slot serves the next character.
bool GFXFont::AddGlyph(uint32 code)
{
    // Slot number 511 is page 1, slot 255; number 512 is page 2, slot 0.
    const uint32 next = iNextGlyphSlot, page = next >> 8, slot = next & 255;
    // Page 255 is the control characters'.
    if (page > kLastGlyphPage || code <= 13)
        return false;
    if (page >= aGlyphPages.GetCount() && !CreateGlyphPage())
        return false;
    if (!RasteriseGlyphFreeType(code, page, slot) && !RasteriseGlyphSystem(code, page, slot))
        return false;
    oGlyphTable.Add(code, uint16(next));
    // The page is full, and the next glyph will open a page that wipes the staging buffer, so the
    // pixels must reach the texture now.
    if (slot == 255)
    {
        UploadGlyphPage(page);
        iNextGlyphSlot = uint16((page + 1) * 256);
    }
    else
        iNextGlyphSlot = uint16(next + 1);
    return true;
}

void GFXFont::WriteGlyphPixel(uint8* pixel, uint8 coverage) const
{
    // White, the coverage in alpha alone: the fixed pipeline multiplies the draw colour by the
    // texel's luminance too, and a grey coverage there would weigh the text twice and bend its colour
    // where the doubling clamps. Filtering between texels then only fades the colour, never darkens it.
    std::memset(pixel, 255, iGlyphPagePixelSize - 1u);
    // Alpha is the last byte in each of the formats CreateGlyphPage picks. With one byte per pixel
    // the fill above covers no bytes and the coverage is all there is.
    pixel[iGlyphPagePixelSize - 1u] = coverage;
}

// Reuses the staging buffer for the new page, so pixels of the previous page that were not
// uploaded would be lost here.
bool GFXFont::CreateGlyphPage()
{
    if (iType != kTypeDynamic)
        return false;
    // A side of 512 at 4 bytes a pixel takes 1,048,576 bytes.
    const uint32 side = iGlyphPageSize, bytes = uint32(iGlyphPagePixelSize) * side * side;
    aPageStaging.RemoveAll(false);
    if (aPageStaging.AddEmpty(bytes, false) == kNotFound)
        return false;
    for (uint32 at = 0; at < bytes; at += iGlyphPagePixelSize)
        WriteGlyphPixel(aPageStaging.GetData() + at, 0);
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    GFXTexture* texture = factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
    if (!texture)
        return false;
    GlyphPage page = {};
    page.pTexture = texture;
    // Slots not drawn yet count as a full cell wide and high, 255 being the whole cell.
    std::memset(page.aWidths, 255, sizeof page.aWidths);
    std::memset(page.aHeights, 255, sizeof page.aHeights);
    const uint8* pixels = aPageStaging.GetData();
    const GFXTextureSettings settings = {.iFormat = 3, .iWidth = side, .iHeight = side, .pPixels = pixels, .iPixelBytes = bytes};
    const bool created = iGlyphPagePixelSize == 1   ? texture->CreateAlpha(settings)
                         : iGlyphPagePixelSize == 2 ? texture->CreateLuminanceAlpha(settings)
                                                    : texture->CreateRGBA(settings);
    // Once the record is in aGlyphPages it owns the texture reference, which ClearGlyphPages gives
    // back; until then a failure has to release it here.
    if (!created || aGlyphPages.Add(page) == kNotFound)
    {
        texture->Release();
        return false;
    }
    Log::MessageF(LogCategory::kLoadSave, "Created dynamic font page %d (%dx%dx%d)", int(aGlyphPages.GetCount() - 1), int(side), int(side),
                  int(iGlyphPagePixelSize));
    return true;
}

// Draws one character into its cell of the staging page and fills in the slot's metrics. The page
// must be the newest one, as the staging buffer holds no other. Nothing is uploaded here;
// bPageDirty marks the work for UploadGlyphPage.
bool GFXFont::RasteriseGlyphFreeType(uint32 code, uint32 page, uint32 slot)
{
    FT_Face face = static_cast<FT_Face>(pFace);
    if (!face || page >= aGlyphPages.GetCount())
        return false;
    // FreeType takes sizes in 64ths of a point, and at 72 dots per inch a point is a pixel, so
    // cell * 64 asks for an em of cell pixels.
    const int32 cell = int32(iGlyphPageSize / kCellsPerSide);
    // One em is one cell.
    FT_Set_Char_Size(face, cell * 64, cell * 64, 72, 72);
    // A character the face does not have draws as the face's missing-glyph shape, and is mapped like
    // any other so that it is not looked for again.
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_TARGET_LIGHT) != 0)
        return false;
    // FT_Get_Glyph makes a copy that belongs to this function, so the paths after it must reach
    // FT_Done_Glyph.
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    FT_BBox box = {};
    // Measured before the conversion below, which replaces the outline with a bitmap.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    bool drawn = false;
    GlyphPage& record = aGlyphPages[page];
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0)
    {
        const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        // A positive pitch means the rows run from top to bottom, which the row arithmetic below
        // relies on.
        if (bitmap.buffer && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0)
        {
            // A glyph that starts left of its origin is drawn from the cell's edge; the part lost
            // that way goes into aXOffsets.
            const int32 x0 = std::max<int32>(bitmapGlyph->left, 0);
            const int32 rows = std::min<int32>(cell, int32(bitmap.rows));
            // Cut to the cell: a glyph wider or taller than its cell keeps to it.
            const int32 columns = std::max<int32>(std::min<int32>(int32(bitmap.width), cell - x0), 0);
            // With 16 cells a side and a cell of 32 pixels, slot 18 is the third cell of the
            // second row: its left edge is at 64 and its bottom at 32 * 14 = 448.
            const uint32 pixelSize = iGlyphPagePixelSize, stride = uint32(iGlyphPageSize) * pixelSize;
            // Pages are stored bottom row first; the slot's cell counts its rows from the top.
            const uint32 cellLeft = uint32(cell) * (slot % kCellsPerSide), cellBottom = uint32(cell) * (kCellsPerSide - 1 - slot / kCellsPerSide);
            int32 lowest = -1;
            for (int32 row = 0; row < rows; ++row)
            {
                const uint8* source = bitmap.buffer + row * bitmap.pitch;
                // The bitmap's last row lands on the cell's bottom row, so glyphs stand on the
                // floor of their cells whatever their height.
                uint8* target = aPageStaging.GetData() + uint64(cellBottom + uint32(rows - 1 - row)) * stride + uint64(cellLeft + uint32(x0)) * pixelSize;
                for (int32 column = 0; column < columns; ++column)
                {
                    WriteGlyphPixel(target + column * pixelSize, source[column]);
                    if (source[column])
                        lowest = row;
                }
            }
            const float k = float(cell);
            const float faceHeight = float(face->bbox.yMax - face->bbox.yMin);
            // The depth of the face below the baseline as a share of its full height, in 127ths. A
            // box from -200 to 800 gives 25.4. A face without a bounding box would divide by zero,
            // hence the test.
            const float lift = std::abs(faceHeight) < 1e-6f ? 0.0f : 127.0f * float(-face->bbox.yMin) / faceHeight;
            // Widths and heights are in 255ths of the cell, offsets in 127ths. In a cell of 32, a
            // left bearing of 3 and a width of 13 give 255 * 16 / 32 = 127; a bearing of -2 gives
            // an x offset of -7.
            record.aWidths[slot] = uint8(std::min(255.0f, 255.0f * float(x0 + int32(bitmap.width)) / k));
            record.aHeights[slot] = uint8(std::min(255.0f, 255.0f * float(lowest + 1) / k));
            record.aXOffsets[slot] = int8(std::clamp(127.0f * float(std::min<FT_Int>(bitmapGlyph->left, 0)) / k, -127.0f, 127.0f));
            record.aYOffsets[slot] = int8(std::clamp(lift + 127.0f * float(box.yMin) / k, -127.0f, 127.0f));
            bPageDirty = true;
            drawn = true;
        }
        else if (IsSpace(code))
        {
            // About half a cell wide. The page is not marked dirty, as no pixel changed.
            record.aWidths[slot] = 127;
            record.aHeights[slot] = 0;
            record.aXOffsets[slot] = 0;
            record.aYOffsets[slot] = 0;
            drawn = true;
        }
    }
    // Frees whichever glyph is held: the bitmap glyph after a conversion, the outline if that
    // failed.
    FT_Done_Glyph(glyph);
    return drawn;
}

bool GFXFont::RasteriseGlyphSystem(uint32, uint32, uint32) { return false; }

// The staging buffer goes to the texture whole, so the page passed in has to be the one it holds,
// the newest.
void GFXFont::UploadGlyphPage(uint32 page)
{
    if (bPageDirty && page < aGlyphPages.GetCount() && aPageStaging.GetCount())
        aGlyphPages[page].pTexture->Update({.pPixels = aPageStaging.GetData(), .iPixelBytes = aPageStaging.GetCount()});
    bPageDirty = false;
}

// Uploads late, so glyphs added in a row cost a single upload when the page is next asked for. The
// caller gets the pointer without a reference of its own.
GFXTexture* GFXFont::GetGlyphPageTexture(uint32 page)
{
    if (page >= aGlyphPages.GetCount())
        return nullptr;
    if (bPageDirty && page + 1 == aGlyphPages.GetCount())
        UploadGlyphPage(page);
    return aGlyphPages[page].pTexture;
}

// Appends to the pages already listed, so pageCount must be set before the first call and several
// runs can be gathered into one list. Pages beyond the capacity are left out without changing the
// result.
bool GFXFont::CollectGlyphPages(const uint16* glyphs, uint32 count, uint8* pages, uint32& pageCount, uint32 capacity) const
{
    if (iType != kTypeDynamic)
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        if (glyphs[i] >= kControlGlyphs)
            continue;
        const uint8 page = uint8(glyphs[i] >> 8);
        if (std::find(pages, pages + pageCount, page) == pages + pageCount && pageCount < capacity)
            pages[pageCount++] = page;
    }
    return true;
}

// Drops the textures and the staging pixels but not oGlyphTable, whose entries then point at slots
// that are gone until InitDynamicFont empties it.
void GFXFont::ClearGlyphPages()
{
    for (GlyphPage& page : aGlyphPages)
        for (GFXTexture* texture : {page.pTexture, page.pSecondTexture})
            if (texture)
                texture->Release();
    aGlyphPages.RemoveAll();
    aPageStaging.RemoveAll();
    bPageDirty = false;
    // Slot 0 of the first page stays unused, because a glyph index of 0 means that the character
    // has none.
    iNextGlyphSlot = 1;
}

// Clearing pFace lets InitFreeTypeFace open the face anew. This has to happen while the library
// and the font data still exist.
void GFXFont::ReleaseRasterisers()
{
    if (pFace)
        FT_Done_Face(static_cast<FT_Face>(pFace));
    pFace = nullptr;
}
}
