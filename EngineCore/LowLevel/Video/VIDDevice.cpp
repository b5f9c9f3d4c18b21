#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Quorin::EngineCore
{
void VIDDevice::CloseIfOpen() { bOpen = false; }

void VIDDevice::ResetCaptureSettings()
{
    CloseIfOpen();
    iCaptureRate = 15;
    iCaptureWidth = 320;
    iCaptureHeight = 240;
    bCaptureFlipped = false;
}
}
