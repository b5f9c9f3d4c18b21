#pragma once

#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::EngineCore
{
class VideoCapturePlatform;

// The capture device's side of the platform: whether it opened the camera, the mirror request and
// the lock its frame copies run under. Frames come from the platform on their own, so the device
// never starts this thread.
class VIDDeviceThread : public Thread
{
public:
    VIDDeviceThread();
    ~VIDDeviceThread() override;

    bool OpenDevice(VideoCapturePlatform& platform, uint8 device, uint16 width, uint16 height, uint8 rate);
    // Only when this thread opened it.
    void CloseDevice();
    [[nodiscard]] bool IsDeviceOpen() const { return pPlatform != nullptr; }
    [[nodiscard]] bool GetFrameSize(uint16& width, uint16& height);
    bool CopyFrame(uint8* destination, uint64 capacity);
    void SetHorizontalFlip(bool flip) { bHorizontalFlip = flip; }

protected:
    int Run() override;

private:
    VideoCapturePlatform* pPlatform = nullptr;
    bool bHorizontalFlip = true;
    Mutex oFrameLock;
};
}
