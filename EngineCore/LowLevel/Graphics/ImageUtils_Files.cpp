/*
 * Gets image dimensions from files on disk by reading a bounded head into a local buffer and
 * parsing that. DDS, TGA and JPG heads go to the in-memory parsers, while the DDZ head is parsed
 * here. A head that cannot be read or is empty gives false before any parsing.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/FileHead.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Reads the start of an image file, as much as its header may take; an empty file is worth a warning,
// a missing one is not.
bool ReadImageHead(const char* path, uint32 count, Buffer& head)
{
    if (!FileHead::Read(path, count, head))
        return false;
    if (head.GetDataSize() == 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "Null size image file : '%s'", path);
        return false;
    }
    return true;
}
}

bool ImageUtils::ReadDDSHeaderFromFile(const char* path, uint32& width, uint32& height, uint32& bytesPerPixel)
{
    Buffer head;
    uint8 format;
    uint32 mipCount;
    // The format and mip count are parsed but dropped. The parser gets the buffer's own size, not
    // the requested count, so a short file is its to reject.
    return ReadImageHead(path, kDDSHeaderReadSize, head) && ReadDDSHeader(head.GetData(), head.GetDataSize(), width, height, bytesPerPixel, format, mipCount);
}

bool ImageUtils::ReadDDZHeaderFromFile(const char* path, uint32& width, uint32& height)
{
    Buffer head;
    if (!ReadImageHead(path, kDDZHeaderReadSize, head))
        return false;
    const uint8* data = head.GetData();
    // The whole head must be there, because the field reads below take a bare pointer and cannot
    // check bounds; testing the size first also guards the comparison.
    if (head.GetDataSize() < kDDZHeaderReadSize || std::memcmp(data, "DDZ ", 4) != 0)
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
    Buffer head;
    return ReadImageHead(path, kTGAHeaderReadSize, head) && ReadTGAHeader(head.GetData(), head.GetDataSize(), width, height, bytesPerPixel);
}

bool ImageUtils::ReadJPGHeaderFromFile(const char* path, uint32& width, uint32& height)
{
    Buffer head;
    return ReadImageHead(path, kJPGHeaderReadSize, head) && ReadJPGHeader(head.GetData(), head.GetDataSize(), width, height);
}
}
