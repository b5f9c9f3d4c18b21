// A camera's buffer as the capture reads it: the layout the driver agreed to, then the bytes it
// filled, YUYV or a motion-JPEG picture.
#include "Platform/Services/V4L2FrameReader.h"

#include <linux/videodev2.h>

#include <cstdint>

using namespace Quorin;
using namespace Quorin::Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Format, width, height (16 bits each, kept below 1024 so a run stays quick) and the row padding.
    constexpr size_t kHeader = 7;
    if (size < kHeader)
        return 0;
    const auto side = [data](size_t at) { return uint32(data[at] | data[at + 1] << 8) & 0x3FF; };
    V4L2FrameReader::Layout layout;
    layout.iPixelFormat = (data[0] & 1) ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    layout.iWidth = side(1);
    layout.iHeight = side(3);
    layout.iBytesPerLine = layout.iWidth * 2 + side(5);
    V4L2FrameReader reader;
    EngineCore::VIDCaptureFrame frame;
    // Twice, as frames follow one another into the same frame.
    for (int pass = 0; pass < 2; ++pass)
        if (reader.Read(layout, data + kHeader, size - kHeader, frame) && frame.GetByteCount() != layout.iWidth * layout.iHeight * 4)
            __builtin_trap();
    return 0;
}
