#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Video/VideoCapturePlatform.h"

namespace Quorin::EngineCore
{
// The newest camera frame a capture back end holds: RGBA pixels, top row first, rows without gaps.
class VIDCaptureFrame
{
public:
    // Frames past this side are refused: no camera sends them, and their sizes stay far inside 32 bits.
    static constexpr uint32 kMaxSide = 4096;

    // Room for a frame of that size, its former pixels dropped; false (and no frame) past the limit.
    bool SetSize(uint32 width, uint32 height);
    void Clear();
    [[nodiscard]] bool HasFrame() const { return iWidth && iHeight; }
    [[nodiscard]] uint16 GetWidth() const { return iWidth; }
    [[nodiscard]] uint16 GetHeight() const { return iHeight; }
    [[nodiscard]] uint8* GetPixels() { return oPixels.GetData(); }
    [[nodiscard]] uint32 GetByteCount() const { return oPixels.GetDataSize(); }
    // The whole frame, when it fits in `capacity` bytes.
    bool CopyTo(uint8* destination, uint64 capacity) const;

    // Names a camera in the next slot of a device list, cut to 7 bytes; false once the list is full.
    static bool AddDeviceName(uint8& count, VideoCapturePlatform::NameSlots& names, const char* name);

private:
    Buffer oPixels;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
};
}
