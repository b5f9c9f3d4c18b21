/*
 * Holds one RGBA frame whose size stays zero until its pixels have room, and adds names to a
 * device list.
 */
#include "EngineCore/LowLevel/Video/VIDCaptureFrame.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool VIDCaptureFrame::SetSize(uint32 width, uint32 height)
{
    // Clearing first leaves both sides at zero on a refusal, so `HasFrame` is false. The largest
    // frame takes 4096 * 4096 * 4 = 67108864 bytes.
    Clear();
    if (!width || !height || width > kMaxSide || height > kMaxSide || !oPixels.Reserve(width * height * 4) || !oPixels.SetDataSize(width * height * 4))
        return false;
    iWidth = uint16(width);
    iHeight = uint16(height);
    return true;
}

void VIDCaptureFrame::Clear()
{
    iWidth = iHeight = 0;
    oPixels.SetDataSize(0);
}

bool VIDCaptureFrame::CopyTo(uint8* destination, uint64 capacity) const
{
    if (!HasFrame() || !destination || capacity < oPixels.GetDataSize())
        return false;
    std::memcpy(destination, oPixels.GetData(), oPixels.GetDataSize());
    return true;
}

bool VIDCaptureFrame::AddDeviceName(uint8& count, VideoCapturePlatform::NameSlots& names, const char* name)
{
    if (count >= VideoCapturePlatform::kMaxDevices)
        return false;
    char* slot = names[count++];
    // `strncpy` writes no terminator when the name fills the count, so the last byte is set
    // separately.
    std::strncpy(slot, name, VideoCapturePlatform::kNameSlotBytes - 1);
    slot[VideoCapturePlatform::kNameSlotBytes - 1] = '\0';
    return true;
}
}
