/*
 * Makes the named brushes that a pixel map stamps and tiles with, either from a rectangle of the
 * map's own pixels or from an image file in the texture folders. Both ways go through AddBrush,
 * which finds or makes the entry and sizes its pixels, and the caller then fills them. Costs are
 * charged through GFXPixelWork along the way, and a spent budget ends a call with false. A file's
 * image is decoded into scratch memory before AddBrush runs, so a damaged file leaves an existing
 * brush of that name as it was.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Brush sides are stored as uint16, and 65535 * 65535 = 4294836225 still fits the uint32 pixel
// count that AddBrush works out.
constexpr uint32 kMaxBrushSide = 0xFFFF;

enum class ImageKind : uint8
{
    kDDZ,
    kDDS,
    kPVR,
    kJPG,
    kTGA
};

// Tried in this order, and the first file that opens with data in it decides the outcome: a bad
// "dds" is not made up for by a good "tga" after it.
constexpr struct
{
    const char* pExtension;
    ImageKind eKind;
} kBrushFiles[] = {{"ddz", ImageKind::kDDZ}, {"dds", ImageKind::kDDS}, {"pvr", ImageKind::kPVR}, {"jpg", ImageKind::kJPG}, {"tga", ImageKind::kTGA}};

// The size and bytes a pixel of the file's image, from its header.
bool ReadImageHeader(ImageKind kind, const uint8* data, uint32 size, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    // The DDS and PVR readers hand these out as well; a brush has no use for them, so they are
    // dropped.
    uint8 format = 0;
    uint32 mipCount = 0;
    switch (kind)
    {
    case ImageKind::kDDS: return ImageUtils::ReadDDSHeader(data, size, width, height, bytesPerPixel, format, mipCount);
    case ImageKind::kPVR: return ImageUtils::ReadPVRHeader(data, size, width, height, bytesPerPixel, format, mipCount);
    // The JPG reader gives no pixel size, so it is set here, to the three bytes of an RGB pixel.
    case ImageKind::kJPG: bytesPerPixel = 3; return ImageUtils::ReadJPGHeader(data, size, width, height);
    case ImageKind::kTGA: return ImageUtils::ReadTGAHeader(data, size, width, height, bytesPerPixel);
    default: return false;
    }
}

bool DecodeImage(ImageKind kind, const uint8* data, uint32 size, uint32 width, uint32 height, uint8* destination)
{
    switch (kind)
    {
    case ImageKind::kDDS: return ImageUtils::DecodeDDS(data, size, destination);
    case ImageKind::kPVR: return ImageUtils::DecodePVR(data, size, width, height, destination);
    case ImageKind::kJPG: return ImageUtils::DecodeJPG(data, size, width, height, destination);
    case ImageKind::kTGA: return ImageUtils::DecodeTGA(data, size, width, height, destination);
    default: return false;
    }
}
}

// Gives back a brush with its origin at 0, 0 and room for width * height pixels, which the caller
// must fill. Neither side may exceed kMaxBrushSide. A name already in use keeps its entry but
// loses its pixels. Null means that the entry or its pixels could not be allocated.
GFXPixelMap::Brush* GFXPixelMap::AddBrush(const String& name, uint32 width, uint32 height)
{
    Brush* brush = oBrushes.Get(name);
    if (!brush && (!oBrushes.AddEmpty(name) || !(brush = oBrushes.Get(name))))
        return nullptr;
    brush->iWord = 0;
    brush->iOriginX = brush->iOriginY = 0;
    // A brush made again at a smaller size gives its former memory back.
    brush->aPixels.RemoveAll(true);
    if (brush->aPixels.AddEmpty(width * height, false) == kNotFound)
    {
        ScriptBlockCharge::LogRefused("a brush", uint64(width) * height * 4);
        // Otherwise the name would still find a brush without pixels. A brush that was being made
        // again is therefore lost when its new size is refused.
        oBrushes.Remove(name);
        return nullptr;
    }
    brush->iWidth = uint16(width);
    brush->iHeight = uint16(height);
    return brush;
}

bool GFXPixelMap::CreateBrushFromRectangle(const String& name, uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    // The map must hold all its pixels, as the row copies below index them by iWidth without
    // further checks.
    if (name.IsEmpty() || aPixels.GetCount() != uint32(iWidth) * iHeight || aPixels.GetCount() == 0)
        return false;
    const uint32 left = ClampX(x1 < x2 ? x1 : x2), right = ClampX(x1 < x2 ? x2 : x1);
    const uint32 top = ClampY(y1 < y2 ? y1 : y2), bottom = ClampY(y1 < y2 ? y2 : y1);
    // Both edges belong to the rectangle: x1 = 10 and x2 = 3 give left 3, right 10 and a width of
    // 8 on a map that wide.
    const uint32 width = right - left + 1, height = bottom - top + 1;
    if (!GFXPixelWork::Pay(GFXPixelWork::kAllocate, uint64(width) * height))
        return false;
    Brush* brush = AddBrush(name, width, height);
    if (!brush)
        return false;
    // Copied row by row, because rows start iWidth pixels apart in the map but only width pixels
    // apart in the brush.
    for (uint32 j = 0; j < height; ++j)
        std::memcpy(brush->aPixels.GetData() + uint64(j) * width, aPixels.GetData() + uint64(top + j) * iWidth + left, uint64(width) * 4);
    return true;
}

bool GFXPixelMap::CreateBrushFromTexture(const String& name, const String& textureName)
{
    if (name.IsEmpty())
        return false;
    // Texture names come from scripts: as for textures, none may leave the texture folders.
    String folder, path;
    const char* base = nullptr;
    if (!GFXTexture::SplitName(textureName, folder, base))
        return false;
    File file;
    for (const auto& candidate : kBrushFiles)
    {
        ResourceFactory::BuildFilePath(path, CoreServices::GetRootPath(), folder, base, GFXTexture::kResourceType, candidate.pExtension);
        // A file is read (and unpacked) whole before anything in it can be checked: a pack's entry is
        // paid for before it is unpacked, what else a file held as soon as it is read, and none is read
        // once the budget is spent.
        const uint32 unpacked = File::GetUnpackedSizeInPakFiles(path.GetBuffer());
        if (!GFXPixelWork::Pay(GFXPixelWork::kRead, unpacked))
            return false;
        // A file that is missing or empty only moves the search on to the next extension. Past
        // this point each path returns.
        if (!file.OpenForLoad(path.GetBuffer(), true) || file.GetDataSize() == 0)
            continue;
        // Only what the first payment did not cover is due: with 1000 bytes paid and 1500 held,
        // 500 more. A count of 0 still fails once the budget is spent.
        if (!GFXPixelWork::Pay(GFXPixelWork::kRead, file.GetDataSize() > unpacked ? file.GetDataSize() - unpacked : 0))
            return false;
        // This kind can be found but not decoded, and it ends the search even if a "dds" of the
        // same name exists.
        if (candidate.eKind == ImageKind::kDDZ)
        {
            Log::WarningF(LogCategory::kNone, "Could not open file '%s' : unhandled compression type", path.GetBuffer());
            return false;
        }
        const uint8* data = file.GetData();
        const uint32 size = file.GetDataSize();
        uint32 width = 0, height = 0, bytesPerPixel = 0;
        const bool header = ReadImageHeader(candidate.eKind, data, size, width, height, bytesPerPixel);
        // An unreadable header counts as 0 bytes, so the one test below refuses it together with
        // unusable sizes.
        const uint64 bytes = header ? ImageUtils::GetImageSize(width, height, bytesPerPixel) : 0;
        // The sizes are the file's word: checked before anything is allocated for them.
        if (!bytes || width > kMaxBrushSide || height > kMaxBrushSide || (bytesPerPixel != 3 && bytesPerPixel != 4))
        {
            Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" has no image a brush can take", path.GetBuffer());
            return false;
        }
        if (!GFXPixelWork::Pay(GFXPixelWork::kDecode, uint64(width) * height))
            return false;
        // The decoded image is as large as the file says: counted as the brush it becomes while it lives.
        ScriptBlockCharge scratch;
        if (!scratch.Set(bytes))
        {
            ScriptBlockCharge::LogRefused("a brush", bytes);
            return false;
        }
        uint8* decoded = ImageUtils::AllocateScratch(bytes);
        // Each step runs only if the one before it worked, so the brush is null after any failure
        // and the scratch memory is still given back below.
        const bool done = decoded && DecodeImage(candidate.eKind, data, size, width, height, decoded);
        Brush* brush = done ? AddBrush(name, width, height) : nullptr;
        // Four-byte pixels are copied as they are; three-byte ones are widened to the brush's four
        // channels.
        if (brush && bytesPerPixel == 4)
            std::memcpy(brush->aPixels.GetData(), decoded, bytes);
        else if (brush)
            ImageUtils::Convert(width, height, decoded, ImageUtils::kFormatRGB, reinterpret_cast<uint8*>(brush->aPixels.GetData()), ImageUtils::kFormatRGBA);
        ImageUtils::FreeScratch(decoded, bytes);
        // Tells a failed decode apart from scratch memory that could not be had, which is not the
        // file's doing.
        if (decoded && !done)
            Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" is too short or damaged for its %ux%u image", path.GetBuffer(), width, height);
        return brush != nullptr;
    }
    return false;
}

// The origin is the brush pixel that lands on the point drawn. It is kept inside the brush: x =
// 100 on a brush 64 wide becomes 63. Set it after the brush is made, since making it again puts
// the origin back to 0, 0.
void GFXPixelMap::SetBrushOrigin(const String& name, uint32 x, uint32 y)
{
    Brush* brush = oBrushes.Get(name);
    if (!brush)
        return;
    brush->iOriginX = uint16(x < brush->iWidth ? x : brush->iWidth - 1u);
    brush->iOriginY = uint16(y < brush->iHeight ? y : brush->iHeight - 1u);
}
}
