#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The machine's cameras as the video capture device sees them. The platform layer installs one for
// the process (`VIDDevice::SetPlatform`) before the kernel starts; without one capture is not
// supported. Main thread only.
class VideoCapturePlatform
{
public:
    static constexpr uint32 kMaxDevices = 255;
    static constexpr uint32 kNameSlotBytes = 8;
    using NameSlots = char[kMaxDevices + 1][kNameSlotBytes];

    virtual ~VideoCapturePlatform() = default;

    [[nodiscard]] virtual bool IsCaptureSupported() = 0;
    // Sets the count to 0, then names each camera, at most 255, in the next slot (7 bytes and a NUL);
    // true when at least one was found.
    virtual bool ListDevices(uint8& count, NameSlots& names) = 0;
    // False for an index past the cameras; otherwise captures at a size chosen from the wanted one and
    // at most `rate` frames a second. Called only while nothing is captured.
    virtual bool StartCapture(uint8 device, uint16 width, uint16 height, uint8 rate) = 0;
    // The frame size becomes 0 x 0.
    virtual void StopCapture() = 0;
    // False with 0 x 0 while nothing is captured or no size is known.
    [[nodiscard]] virtual bool GetFrameSize(uint16& width, uint16& height) = 0;
    // The newest frame as width x height RGBA pixels, top row first, rows without gaps; false when no
    // frame is held or it does not fit in `capacity` bytes.
    virtual bool CopyFrame(uint8* destination, uint64 capacity, bool horizontalFlip) = 0;
};
}
