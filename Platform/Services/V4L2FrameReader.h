#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Video/VIDCaptureFrame.h"

namespace Quorin::Platform
{
// Turns one buffer a camera filled into the RGBA frame the engine copies: packed YUYV (BT.601,
// studio range) or a motion-JPEG picture. The buffer's bytes are the camera's: every size is checked
// against the format the capture agreed before a byte is read.
class V4L2FrameReader
{
public:
    // The buffer's layout as the capture agreed it.
    struct Layout
    {
        uint32 iPixelFormat = 0;
        uint32 iWidth = 0;
        uint32 iHeight = 0;
        uint32 iBytesPerLine = 0;
    };

    [[nodiscard]] static bool IsReadable(uint32 pixelFormat);
    // False, with the frame left empty, for bytes that do not make a picture of the layout's size.
    bool Read(const Layout& layout, const uint8* bytes, uint64 size, EngineCore::VIDCaptureFrame& frame);

private:
    static bool ReadYUYV(const Layout& layout, const uint8* bytes, uint64 size, uint8* pixels);
    bool ReadMJPEG(const Layout& layout, const uint8* bytes, uint64 size, uint8* pixels);

    // The library's R,G,B rows, bottom row first.
    EngineCore::Buffer oScratch;
};
}
