#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Video capture from a camera; one, owned by the kernel. Captures at 15 frames per second, 320 by
// 240, unflipped, until told otherwise.
class VIDDevice
{
public:
    // Once a frame: grabs a capture frame while capturing, at most the capture rate per second. The
    // camera back end arrives with the video subsystem.
    void Update() {}
    // Closes the capture when one is open.
    void CloseIfOpen();
    // Closes the capture and restores 15 frames per second, 320 by 240, unflipped.
    void ResetCaptureSettings();
    bool IsOpen() const { return bOpen; }

    uint32 GetCaptureRate() const { return iCaptureRate; }
    uint32 GetCaptureWidth() const { return iCaptureWidth; }
    uint32 GetCaptureHeight() const { return iCaptureHeight; }
    bool IsCaptureFlipped() const { return bCaptureFlipped; }

private:
    bool bOpen = false;
    uint32 iCaptureRate = 15;
    uint32 iCaptureWidth = 320;
    uint32 iCaptureHeight = 240;
    bool bCaptureFlipped = false;
};
}
