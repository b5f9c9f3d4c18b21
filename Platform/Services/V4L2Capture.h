#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Video/VIDCaptureFrame.h"
#include "EngineCore/LowLevel/Video/VideoCapturePlatform.h"
#include "Platform/Services/V4L2FrameReader.h"

#include <cstddef>

namespace Quorin::Platform
{
// The machine's cameras through Video4Linux2: the capture devices of a folder ("/dev/video0"...),
// opened without blocking and read by memory-mapped streaming; each copy takes the newest buffer
// the driver filled and turns it into RGBA. Main thread only, like the frames' arrival.
class V4L2Capture : public EngineCore::VideoCapturePlatform
{
public:
    // The calls into the kernel, replaceable where no camera exists to answer them.
    struct System
    {
        int (*pfnOpen)(const char* path, int flags);
        int (*pfnClose)(int fd);
        int (*pfnIoctl)(int fd, unsigned long request, void* argument);
        void* (*pfnMap)(size_t length, int fd, long offset);
        int (*pfnUnmap)(void* address, size_t length);
    };
    static const System kKernel;
    static constexpr uint32 kBufferCount = 4;

    explicit V4L2Capture(const char* folder = "/dev", const System& system = kKernel);
    ~V4L2Capture() override;
    V4L2Capture(const V4L2Capture&) = delete;
    V4L2Capture& operator=(const V4L2Capture&) = delete;

    [[nodiscard]] bool IsCaptureSupported() override { return true; }
    bool ListDevices(uint8& count, NameSlots& names) override;
    bool StartCapture(uint8 device, uint16 width, uint16 height, uint8 rate) override;
    void StopCapture() override;
    [[nodiscard]] bool GetFrameSize(uint16& width, uint16& height) override;
    bool CopyFrame(uint8* destination, uint64 capacity, bool horizontalFlip) override;

    // The pixel format the running capture agreed; 0 when none runs.
    [[nodiscard]] uint32 GetPixelFormat() const { return oLayout.iPixelFormat; }

private:
    struct Mapping
    {
        void* pAddress = nullptr;
        size_t iLength = 0;
    };

    int Ioctl(unsigned long request, void* argument) const;
    // The first format the camera offers that the reader knows, YUYV before motion JPEG; 0 when none.
    [[nodiscard]] uint32 ChooseFormat() const;
    bool Negotiate(uint16 width, uint16 height, uint8 rate);
    bool MapBuffers();
    // Takes every buffer the driver filled, hands all but the newest back, and reads that one.
    void ReadNewestBuffer();
    // The device path of each camera listed, by index.
    [[nodiscard]] EngineCore::String PathOf(uint32 number) const;

    EngineCore::String sFolder;
    System oSystem;
    uint32 aDeviceNumbers[kMaxDevices] = {};
    uint32 iListedCount = 0;
    int iFd = -1;
    Mapping aMappings[kBufferCount];
    uint32 iMappedCount = 0;
    bool bStreaming = false;
    V4L2FrameReader::Layout oLayout;
    V4L2FrameReader oReader;
    EngineCore::VIDCaptureFrame oFrame;
    bool bRefusalLogged = false;
};
}
