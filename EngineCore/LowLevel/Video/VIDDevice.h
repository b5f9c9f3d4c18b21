#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"
#include "EngineCore/LowLevel/Video/VideoCapturePlatform.h"

namespace Quorin::EngineCore
{
class GFXPixelMap;
class GFXTexture;

// The kernel's video capture device: lists the cameras, opens one at a requested size and rate for
// as long as HUD video components use it or a script captures into a pixel map, and copies its
// newest frame into the capture texture those components show or into that pixel map. Main thread.
class VIDDevice
{
public:
    static constexpr uint16 kDefaultWidth = 320;
    static constexpr uint16 kDefaultHeight = 240;
    static constexpr uint8 kDefaultRate = 15;

    // The cameras of the process; listed once, when the device is first asked about them.
    static void SetPlatform(VideoCapturePlatform* platform);
    [[nodiscard]] static VIDDevice* GetInstance() { return pInstance; }

    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    bool CloseIfOpen();

    // HUD video components.
    bool AddUser();
    void RemoveUser();
    [[nodiscard]] uint32 GetUserCount() const { return iUserCount; }

    // Once a game frame: the pixel-map capture, at most the capture rate a second.
    bool Update();
    // The size of the frames the camera delivers; false with 0 x 0 while nothing is open.
    [[nodiscard]] bool GetCaptureSize(uint16& width, uint16& height);
    // The texture HUD video components show, the frame in its first rows; null without a frame.
    [[nodiscard]] GFXTexture* GetCaptureTexture();

    bool StartCaptureToPixelMap(GFXPixelMap* map);
    void StopCapture();
    void ResetCaptureSettings();

    void SetCaptureRate(uint8 rate) { iCaptureRate = rate ? rate : 1; }
    void SetCaptureWidth(uint16 width) { iCaptureWidth = width; }
    void SetCaptureHeight(uint16 height) { iCaptureHeight = height; }
    // Ignored while a camera is open.
    void SetActiveCaptureDevice(uint8 index);
    void SetCaptureHorizontalFlip(bool flip);

    [[nodiscard]] bool IsOpen() const { return bOpen; }
    [[nodiscard]] uint8 GetDeviceCount();
    // "" at or past the count.
    [[nodiscard]] const char* GetDeviceName(uint8 index);
    [[nodiscard]] bool GetCaptureHorizontalFlip() const { return bHorizontalFlip; }
    [[nodiscard]] uint8 GetCaptureRate() const { return iCaptureRate; }
    [[nodiscard]] uint16 GetCaptureWidth() const { return iCaptureWidth; }
    [[nodiscard]] uint16 GetCaptureHeight() const { return iCaptureHeight; }
    [[nodiscard]] uint8 GetActiveCaptureDevice() const { return iActiveDevice; }
    [[nodiscard]] GFXPixelMap* GetTargetPixelMap() const { return pTargetPixelMap; }

private:
    // Bytes of engine memory, opaque black when made.
    struct FrameBuffer
    {
        uint8* pBytes = nullptr;
        uint32 iSize = 0;

        bool Allocate(uint64 size);
        void Free();
    };

    void ListDevicesOnce();
    bool Open();
    void Close();
    bool CopyCurrentFrame(const FrameBuffer& destination);
    [[nodiscard]] bool IsCaptureSupported() const;
    // Keeps a texture that holds the frame, or makes one; false when there is none after.
    bool PrepareCaptureTexture();
    void ReleaseCaptureTexture();

    static VideoCapturePlatform* pPlatform;
    static VIDDevice* pInstance;

    bool bListed = false;
    uint8 iDeviceCount = 0;
    VideoCapturePlatform::NameSlots aDeviceNames = {};
    bool bInitialised = false;
    bool bOpen = false;
    bool bHorizontalFlip = true;
    VIDDeviceThread oThread;
    uint32 iUserCount = 0;
    FrameBuffer oCaptureFrame;
    GFXTexture* pCaptureTexture = nullptr;
    FrameBuffer oPixelMapFrame;
    GFXPixelMap* pTargetPixelMap = nullptr;
    Timer oPacingTimer;
    uint16 iCaptureWidth = kDefaultWidth;
    uint16 iCaptureHeight = kDefaultHeight;
    uint8 iCaptureRate = kDefaultRate;
    uint8 iActiveDevice = 0;
};
}
