#pragma once

#include "EngineCore/LowLevel/Video/VIDCaptureFrame.h"
#include "EngineCore/LowLevel/Video/VideoCapturePlatform.h"

namespace Quorin::EngineCore
{
// Cameras for machines without one (tests, batch runs): named cameras that deliver the frames they
// are handed, as a camera's frames arrive on the main thread.
class VIDScriptedCapture : public VideoCapturePlatform
{
public:
    // Replaces the cameras; at most 255 are kept.
    void SetDevices(const char* const* names, uint32 count);
    // The newest frame, RGBA, top row first; kept while a capture runs, dropped when it stops.
    bool DeliverFrame(uint32 width, uint32 height, const uint8* pixels);

    // The last start's request.
    [[nodiscard]] uint8 GetStartedDevice() const { return iStartedDevice; }
    [[nodiscard]] uint16 GetRequestedWidth() const { return iRequestedWidth; }
    [[nodiscard]] uint16 GetRequestedHeight() const { return iRequestedHeight; }
    [[nodiscard]] uint8 GetRequestedRate() const { return iRequestedRate; }
    [[nodiscard]] bool IsCapturing() const { return bCapturing; }

    [[nodiscard]] bool IsCaptureSupported() override { return true; }
    bool ListDevices(uint8& count, NameSlots& names) override;
    bool StartCapture(uint8 device, uint16 width, uint16 height, uint8 rate) override;
    void StopCapture() override;
    [[nodiscard]] bool GetFrameSize(uint16& width, uint16& height) override;
    bool CopyFrame(uint8* destination, uint64 capacity, bool horizontalFlip) override;

private:
    uint8 iDeviceCount = 0;
    NameSlots aNames = {};
    VIDCaptureFrame oFrame;
    bool bCapturing = false;
    uint8 iStartedDevice = 0;
    uint16 iRequestedWidth = 0;
    uint16 iRequestedHeight = 0;
    uint8 iRequestedRate = 0;
};
}
