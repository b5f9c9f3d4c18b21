#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// An image drawn into on the processor and shown through a texture of its size (resource kind 24).
// Writers lock it, change pixels (directly, or with the pen, fill, brushes and blend modes), and
// unlock it, which sends the whole image to the texture when anything changed. Its file keeps only
// its size.
//
// Colours given as `GFXColor` are packed R << 24 | G << 16 | B << 8 | A; the pixel buffer holds the
// bytes R, G, B, A in memory, so a buffer word has R in its low byte. Every position that reaches the
// buffer is kept inside the map.
//
// A map's size is a script's choice: its pixels, brushes and staging copy are blocks of
// `kMemoryTagScriptValues`, and its texture's bytes are charged there too, so that the budget of the
// script that sizes it refuses what passes its limit.
// The work is a script's choice too: every operation that goes over pixels (sizing, clearing,
// filling, outlining, lines, brush stamps and brushes made, copies in, uploads and encodings) pays
// for its pixels, each at its kind's weight (`GFXPixelWork`), from the budget of the script that runs
// before it starts, and what its budget does not cover is not done.
class GFXPixelMap : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kPixelMap;
    static constexpr uint8 kVersion = 1;

    static constexpr uint32 kPixelFormatR8G8B8A8 = 3;
    static constexpr uint32 kPixelFormatB8G8R8A8 = 5;
    static constexpr uint32 kMinimumSide = 8;
    static constexpr uint8 kPixelTag = kMemoryTagScriptValues;

    enum PenMode : uint8
    {
        kPenModeNone = 0,
        kPenModeSolid = 1,
        kPenModeBrush = 2
    };
    enum FillMode : uint8
    {
        kFillModeNone = 0,
        kFillModeSolid = 1,
        kFillModeBrush = 2
    };
    // Replace, multiply and add act on all four channels; the decal modes blend the colour by the
    // source alpha and keep, add or subtract the alpha.
    enum BlendMode : uint8
    {
        kBlendModeDecal = 0,
        kBlendModeReplace = 1,
        kBlendModeMultiply = 2,
        kBlendModeAdd = 3,
        kBlendModeDecalAddAlpha = 4,
        kBlendModeDecalSubtractAlpha = 5
    };

    // A rectangle of pixels that the pen stamps and the fill tiles, with its origin (the pixel that
    // lands on the point drawn).
    struct Brush
    {
        uint32 iWord = 0;
        uint16 iWidth = 0;
        uint16 iHeight = 0;
        uint16 iOriginX = 0;
        uint16 iOriginY = 0;
        Array<uint32, kPixelTag> aPixels;
    };

    // The factory's create function of kind 24.
    static bool Create(Resource*& resource);
    void Release() override;

    // 3 always; 5 only where the device takes BGRA8888 textures. A change recreates the texture at
    // the map's size (8 x 8 for a map never sized). False for other formats.
    bool SetPixelFormat(uint32 format);
    [[nodiscard]] uint32 GetPixelFormat() const { return iPixelFormat; }
    // Each side kept within 8 and the device's largest texture. The former pixels are dropped, and the
    // memory of a larger size given back. False, with the map unchanged, when the texture cannot be
    // made or the script memory budget refuses the pixels (with a warning).
    bool Resize(uint32 width, uint32 height);
    [[nodiscard]] uint16 GetWidth() const { return iWidth; }
    [[nodiscard]] uint16 GetHeight() const { return iHeight; }
    [[nodiscard]] GFXTexture* GetTexture() const { return pTexture; }

    // Pixel operations act only while locked, which needs a texture of the map's size.
    bool Lock();
    [[nodiscard]] bool IsLocked() const { return (iStateFlags & kStateLocked) != 0; }
    // With `apply`, sends the changes; without, they wait for a later upload.
    void Unlock(bool apply);
    // The whole image to the texture, when anything changed since the last upload. Needs no lock.
    void UploadPixels();

    // `pixels` holds `byteCount` bytes of R, G, B, A rows; fewer than the map needs are refused.
    void SetPixels(const uint8* pixels, uint64 byteCount);
    // The top-left corner of at most the map's size from pixels `sourceWidth` words a row.
    void CopyPixels(const uint32* pixels, uint32 sourceWidth, uint32 sourceHeight);
    // A position outside the map is ignored.
    void SetPixel(uint32 x, uint32 y, uint32 color);
    // A buffer word (R in the low byte); 0 outside the map.
    [[nodiscard]] uint32 GetPixel(uint32 x, uint32 y) const;
    void Clear(uint32 color);
    [[nodiscard]] const Array<uint32, kPixelTag>& GetPixels() const { return aPixels; }

    // Writes the image under `name` in the game's cache: "jpg" (quality 90) or "tga" (run-length, 32
    // bits) by the name's extension, "tga" appended when it has none; then a texture loaded under the
    // name without extension shows it. Leaves the map unlocked. False for other extensions, when the
    // lock cannot be taken, or when encoding or storing fails.
    bool SaveToTexture(const String& name);

    // Drawing: the modes, colours and brush names are set directly; the operations need the lock.
    void SetPenMode(uint8 mode) { iPenMode = mode; }
    void SetFillMode(uint8 mode) { iFillMode = mode; }
    void SetBlendMode(uint8 mode) { iBlendMode = mode; }
    [[nodiscard]] uint8 GetPenMode() const { return iPenMode; }
    [[nodiscard]] uint8 GetFillMode() const { return iFillMode; }
    [[nodiscard]] uint8 GetBlendMode() const { return iBlendMode; }
    void SetPenColor(uint32 color) { iPenColor = color; }
    void SetFillColor(uint32 color) { iFillColor = color; }
    [[nodiscard]] uint32 GetPenColor() const { return iPenColor; }
    [[nodiscard]] uint32 GetFillColor() const { return iFillColor; }
    void SetPenBrush(const String& name) { sPenBrush = name; }
    void SetFillBrush(const String& name) { sFillBrush = name; }
    [[nodiscard]] const String& GetPenBrush() const { return sPenBrush; }
    [[nodiscard]] const String& GetFillBrush() const { return sFillBrush; }

    // Combines `color` (a buffer word) into the pixel by the blend mode; an index outside the map is
    // ignored.
    void WritePixel(uint32 index, uint32 color);
    // Positions past the right or bottom edge paint the edge.
    void DrawPoint(uint32 x, uint32 y);
    void DrawLine(uint32 x1, uint32 y1, uint32 x2, uint32 y2);
    void DrawRectangle(uint32 x1, uint32 y1, uint32 x2, uint32 y2);

    // A brush from a rectangle of the map (clamped into it); the lock is not needed. False for an
    // empty name, a map without pixels, or when memory runs out.
    bool CreateBrushFromRectangle(const String& name, uint32 x1, uint32 y1, uint32 x2, uint32 y2);
    // A brush from a texture file of the data root, found and checked as texture files are. False for
    // an empty name, a name that leaves the texture folder, a file that cannot be read as an image
    // of 1 to 65535 pixels a side, or a ".ddz" file.
    bool CreateBrushFromTexture(const String& name, const String& textureName);
    void DestroyBrush(const String& name) { oBrushes.Remove(name); }
    // Kept within the brush.
    void SetBrushOrigin(const String& name, uint32 x, uint32 y);
    [[nodiscard]] const Brush* GetBrush(const String& name) const { return oBrushes.Get(name); }
    [[nodiscard]] uint32 GetBrushCount() const { return oBrushes.GetCount(); }

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    // Writes the file of a map of that size (the file keeps the size alone) without making a map:
    // how the tools write one for a game.
    static bool SaveFile(const String& path, uint16 width, uint16 height);

private:
    friend class ResourceSupport;

    static constexpr uint8 kStateExchangeRedBlue = 0x1;
    static constexpr uint8 kStateExchangeAlpha = 0x2;
    static constexpr uint8 kStateLocked = 0x4;

    GFXPixelMap();
    ~GFXPixelMap() override;

    [[nodiscard]] bool CanLock() const;
    void SetDirtyWhole();
    // Grows the dirty rectangle by the box (inclusive corners).
    void GrowDirty(uint32 left, uint32 top, uint32 right, uint32 bottom);
    [[nodiscard]] uint32 ClampX(uint32 x) const { return x < iWidth ? x : iWidth - 1u; }
    [[nodiscard]] uint32 ClampY(uint32 y) const { return y < iHeight ? y : iHeight - 1u; }

    Brush* AddBrush(const String& name, uint32 width, uint32 height);
    [[nodiscard]] Brush* FindBrush(const String& name) { return name.IsEmpty() ? nullptr : oBrushes.Get(name); }
    void DrawPointSolid(uint32 x, uint32 y);
    void DrawBrushAt(int64 x, int64 y, const Brush& brush);
    // The pixels a line walks, both ends included.
    [[nodiscard]] static uint64 CountLineSteps(uint32 x1, uint32 y1, uint32 x2, uint32 y2);
    void DrawLineSolid(uint32 x1, uint32 y1, uint32 x2, uint32 y2);
    void DrawLineBrush(uint32 x1, uint32 y1, uint32 x2, uint32 y2);
    // Walks the line from end to end (both included), calling `step` at each pixel.
    template <typename Step>
    static void WalkLine(int64 x1, int64 y1, int64 x2, int64 y2, Step&& step);
    void FillRectangle(uint32 left, uint32 top, uint32 right, uint32 bottom);
    void OutlineRectangle(uint32 left, uint32 top, uint32 right, uint32 bottom);

    uint32 iFileWord = 0;
    uint32 iPixelFormat = kPixelFormatR8G8B8A8;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    GFXTexture* pTexture = nullptr;
    ScriptBlockCharge oTextureCharge;
    Array<uint32, kPixelTag> aPixels;
    uint16 iDirtyLeft = 0;
    uint16 iDirtyTop = 0;
    uint16 iDirtyRight = 0;
    uint16 iDirtyBottom = 0;
    uint8 iPenMode = kPenModeSolid;
    uint8 iFillMode = kFillModeNone;
    uint8 iBlendMode = kBlendModeDecal;
    uint8 iStateFlags = 0;
    uint32 iPenColor = 0xFFFFFFFF;
    uint32 iFillColor = 0xFFFFFFFF;
    String sPenBrush;
    String sFillBrush;
    StringHashTable<Brush, kPixelTag> oBrushes;
    Array<uint32, kPixelTag> aStaging;
};
}
