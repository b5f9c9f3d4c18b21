/*
 * Turns PNG bytes, from memory or a file, into RGBA pixels through libpng's simplified read API.
 * Load checks the path and file size, then hands the bytes to Decode, which reads the header,
 * checks the sides, sizes the buffer and only then decompresses. The sides are set last, so a
 * refused picture reads as empty.
 */
#include "Platform/Image/PNGImage.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <png.h>
#include <sys/stat.h>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;
}

void PNGImage::Clear()
{
    iWidth = iHeight = 0;
    oPixels.SetDataSize(0);
}

bool PNGImage::Decode(const uint8* data, uint32 size)
{
    Clear();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The library reports its own errors through the image and never unwinds through the engine.
    if (!data || !png_image_begin_read_from_memory(&image, data, size))
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: %s", data ? image.message : "no data");
        png_image_free(&image);
        return false;
    }
    // The cap also keeps the byte count below within 32 bits: 4096 x 4096 x 4 is 67108864.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: %ux%u pixels (at most %ux%u)", unsigned(image.width), unsigned(image.height),
                      unsigned(kMaxSide), unsigned(kMaxSide));
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    const uint32 bytes = uint32(PNG_IMAGE_SIZE(image));
    if (!oPixels.Reserve(bytes) || !oPixels.SetDataSize(bytes))
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: no memory for %u bytes", unsigned(bytes));
        png_image_free(&image);
        return false;
    }
    // A row stride of 0 means rows packed without padding. On success libpng frees its own read
    // state, so only the failure paths call png_image_free.
    if (!png_image_finish_read(&image, nullptr, oPixels.GetData(), 0, nullptr))
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: %s", image.message);
        png_image_free(&image);
        // The sides are still 0 from Clear, so only the partly written pixels need dropping.
        oPixels.SetDataSize(0);
        return false;
    }
    iWidth = image.width;
    iHeight = image.height;
    return true;
}

bool PNGImage::Load(const char* path)
{
    Clear();
    struct stat status;
    // A directory or a pipe is turned away here as silently as a missing file.
    if (!path || stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (status.st_size > off_t(kMaxFileSize))
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: '%s' holds %lld bytes (at most %u)", path, static_cast<long long>(status.st_size),
                      unsigned(kMaxFileSize));
        return false;
    }
    EngineCore::Buffer file;
    if (!file.LoadFromFile(path))
    {
        Log::WarningF(LogCategory::kNone, "PNG picture refused: '%s' cannot be read", path);
        return false;
    }
    return Decode(file.GetData(), file.GetDataSize());
}
}
