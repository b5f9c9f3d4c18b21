#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Opens an image file whole; an empty one is worth a warning, a missing one is not.
bool OpenImageFile(const char* path, File& file)
{
    if (!path || !file.OpenForLoad(path))
        return false;
    if (file.GetDataSize() == 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "Null size image file : '%s'", path);
        return false;
    }
    return true;
}
}

bool ImageUtils::ReadDDSHeaderFromFile(const char* path, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    File file;
    uint8 format;
    uint32 mipCount;
    return OpenImageFile(path, file) && ReadDDSHeader(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel, format, mipCount);
}

bool ImageUtils::ReadDDZHeaderFromFile(const char* path, uint32& width, uint32& height)
{
    File file;
    if (!OpenImageFile(path, file))
        return false;
    const uint8* data = file.GetData();
    if (file.GetDataSize() < 20 || std::memcmp(data, "DDZ ", 4) != 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a valid .ddz file !", path);
        return false;
    }
    // Header size and flags come first.
    height = ImageBytes::ReadU32(data + 12);
    width = ImageBytes::ReadU32(data + 16);
    return true;
}

bool ImageUtils::ReadTGAHeaderFromFile(const char* path, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    File file;
    return OpenImageFile(path, file) && ReadTGAHeader(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel);
}

bool ImageUtils::ReadJPGHeaderFromFile(const char* path, uint32& width, uint32& height)
{
    File file;
    return OpenImageFile(path, file) && ReadJPGHeader(file.GetData(), file.GetDataSize(), width, height);
}
}
