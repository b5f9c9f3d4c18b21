#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Turns a decoded 4:2:0 picture into the byte layout of a movie texture, bottom row first, with full
// range luma and 16-bit fixed-point chroma, optionally keying a colour out through the alpha byte.
class MOVFrameConverter
{
public:
    struct Picture
    {
        const uint8* pY;
        const uint8* pCb;
        const uint8* pCr;
        int32 iYStride;
        int32 iChromaStride;
    };

    // Converts `columns` (even) × `rows` pixels into `output`, whose rows are `outputStride` bytes, in
    // the byte order of texture format `format` (3 or 4 bytes a pixel). A colour key applies to 4-byte
    // formats only: `key` holds the tolerance in its low byte, then blue, green and red. False for a
    // format of another size.
    static bool Convert(const Picture& picture, uint32 columns, uint32 rows, uint8* output, uint32 outputStride, uint8 format, bool colorKey,
                        uint32 key);
};
}
