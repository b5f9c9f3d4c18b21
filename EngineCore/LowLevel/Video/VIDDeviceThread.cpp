/*
 * Forwards open, close, size and copy requests to one platform camera at a time, with the platform
 * pointer doubling as the record that a capture is running.
 */
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

#include "EngineCore/LowLevel/Video/VideoCapturePlatform.h"

namespace Quorin::EngineCore
{
VIDDeviceThread::VIDDeviceThread() { SetName("VIDDeviceThread"); }

VIDDeviceThread::~VIDDeviceThread() { StopAndWait(1000); }

bool VIDDeviceThread::OpenDevice(VideoCapturePlatform& platform, uint8 device, uint16 width, uint16 height, uint8 rate)
{
    if (pPlatform || !platform.StartCapture(device, width, height, rate))
        return false;
    pPlatform = &platform;
    return true;
}

void VIDDeviceThread::CloseDevice()
{
    if (!pPlatform)
        return;
    // Stopping and clearing the pointer under the lock keeps both from falling in the middle of a
    // frame copy.
    const MutexLock lock(oFrameLock);
    pPlatform->StopCapture();
    pPlatform = nullptr;
}

bool VIDDeviceThread::GetFrameSize(uint16& width, uint16& height)
{
    width = height = 0;
    // A size with either side 0 counts as unknown, even if the platform answers true.
    return pPlatform && pPlatform->GetFrameSize(width, height) && width && height;
}

bool VIDDeviceThread::CopyFrame(uint8* destination, uint64 capacity)
{
    const MutexLock lock(oFrameLock);
    return pPlatform && pPlatform->CopyFrame(destination, capacity, bHorizontalFlip);
}

int VIDDeviceThread::Run()
{
    IdleUntilStopped(100000);
    return 0;
}
}
