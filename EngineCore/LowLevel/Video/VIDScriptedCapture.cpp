/*
 * Plays the part of the platform's cameras from memory: a start records the request, delivered
 * pixels become the held frame, and size queries and copies answer from that frame until a stop
 * clears it.
 */
#include "EngineCore/LowLevel/Video/VIDScriptedCapture.h"

#include <cstring>

namespace Quorin::EngineCore
{
void VIDScriptedCapture::SetDevices(const char* const* names, uint32 count)
{
    iDeviceCount = 0;
    std::memset(aNames, 0, sizeof(aNames));
    for (uint32 i = 0; i < count; ++i)
        if (!VIDCaptureFrame::AddDeviceName(iDeviceCount, aNames, names[i]))
            return;
}

bool VIDScriptedCapture::DeliverFrame(uint32 width, uint32 height, const uint8* pixels)
{
    // Sizing comes first because the byte count of the copy below follows from it; the caller's
    // pixels must cover that many bytes.
    if (!bCapturing || !oFrame.SetSize(width, height))
        return false;
    std::memcpy(oFrame.GetPixels(), pixels, oFrame.GetByteCount());
    return true;
}

bool VIDScriptedCapture::ListDevices(uint8& count, NameSlots& names)
{
    count = iDeviceCount;
    std::memcpy(names, aNames, sizeof(aNames));
    return count != 0;
}

bool VIDScriptedCapture::StartCapture(uint8 device, uint16 width, uint16 height, uint8 rate)
{
    if (device >= iDeviceCount)
        return false;
    bCapturing = true;
    iStartedDevice = device;
    iRequestedWidth = width;
    iRequestedHeight = height;
    iRequestedRate = rate;
    return true;
}

void VIDScriptedCapture::StopCapture()
{
    bCapturing = false;
    oFrame.Clear();
}

bool VIDScriptedCapture::GetFrameSize(uint16& width, uint16& height)
{
    // The size is that of the delivered frame, whatever the start asked for, so there is none
    // before the first delivery.
    width = oFrame.GetWidth();
    height = oFrame.GetHeight();
    return oFrame.HasFrame();
}

bool VIDScriptedCapture::CopyFrame(uint8* destination, uint64 capacity, bool) { return oFrame.CopyTo(destination, capacity); }
}
