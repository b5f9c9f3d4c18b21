#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"

namespace Quorin::Platform
{
// A PNG picture decoded to 8-bit RGBA rows, top row first, alpha not premultiplied. Pictures come from
// outside: a damaged file, or one whose sides pass kMaxSide, is refused with a log line before any
// pixel memory is taken.
class PNGImage
{
public:
    static constexpr uint32 kMaxSide = 4096;
    // Larger files are not read at all.
    static constexpr uint32 kMaxFileSize = 64u << 20;

    // False, with the picture left empty, when the bytes are not a PNG the reader takes.
    bool Decode(const uint8* data, uint32 size);
    // The file read whole, then decoded; a missing file is refused without a log line.
    bool Load(const char* path);
    void Clear();

    [[nodiscard]] uint32 GetWidth() const { return iWidth; }
    [[nodiscard]] uint32 GetHeight() const { return iHeight; }
    [[nodiscard]] const uint8* GetPixels() const { return oPixels.GetData(); }
    [[nodiscard]] bool IsEmpty() const { return iWidth == 0; }

private:
    uint32 iWidth = 0;
    uint32 iHeight = 0;
    EngineCore::Buffer oPixels;
};
}
