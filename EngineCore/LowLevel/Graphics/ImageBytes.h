#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Little-endian fields of the image file formats, read and written byte by byte (no alignment).
class ImageBytes
{
public:
    static uint16 ReadU16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }
    static uint32 ReadU32(const uint8* bytes)
    {
        return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    }
    static void WriteU16(uint8* bytes, uint32 value)
    {
        bytes[0] = uint8(value);
        bytes[1] = uint8(value >> 8);
    }
    static void WriteU32(uint8* bytes, uint32 value)
    {
        WriteU16(bytes, value);
        WriteU16(bytes + 2, value >> 16);
    }
};
}
