/*
 * Shares one capture device between two kinds of consumer: counted users, who draw a texture
 * refreshed on request, and one pixel map, which `Update` refreshes at the capture rate. The first
 * of either opens the device and the last to leave closes it, so `iUserCount` and
 * `pTargetPixelMap` together decide how long it stays open. `oThread` supplies the current frame,
 * and each path copies it into a buffer of its own before passing the pixels on. The platform has
 * to be set before the device list is first asked for, since the list is made once.
 */
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBytesPerPixel = 4;

// The smallest power of two strictly above `side`: a frame never fills its texture's last column.
uint32 PowerOfTwoAbove(uint32 side)
{
    // 512 gives 1024, as 640 does, because an equal side still doubles.
    uint32 power = 1;
    while (power <= side)
        power <<= 1;
    return power;
}
}

VideoCapturePlatform* VIDDevice::pPlatform = nullptr;
VIDDevice* VIDDevice::pInstance = nullptr;

void VIDDevice::SetPlatform(VideoCapturePlatform* platform) { pPlatform = platform; }

VIDDevice::VIDDevice()
{
    bInitialised = true;
    pInstance = this;
}

// A scan opens every video device of the machine: a game that never asks pays nothing for it.
void VIDDevice::ListDevicesOnce()
{
    if (bListed)
        return;
    // Marked before the scan, so a machine without capture support is not asked again either.
    bListed = true;
    if (IsCaptureSupported())
        pPlatform->ListDevices(iDeviceCount, aDeviceNames);
    // Whatever the platform wrote, the names end inside their slots.
    for (char(&slot)[VideoCapturePlatform::kNameSlotBytes] : aDeviceNames)
        slot[VideoCapturePlatform::kNameSlotBytes - 1] = '\0';
}

uint8 VIDDevice::GetDeviceCount()
{
    ListDevicesOnce();
    return iDeviceCount;
}

const char* VIDDevice::GetDeviceName(uint8 index)
{
    ListDevicesOnce();
    return aDeviceNames[index];
}

VIDDevice::~VIDDevice()
{
    if (bInitialised)
        Close();
    // A later device may have taken over the instance, which then stays.
    if (pInstance == this)
        pInstance = nullptr;
}

bool VIDDevice::IsCaptureSupported() const { return pPlatform && pPlatform->IsCaptureSupported(); }

bool VIDDevice::FrameBuffer::Allocate(uint64 size)
{
    Free();
    // The size arrives in 64 bits so that this check sees the true product before it is cut to 32.
    if (!size || size > Memory::kMaxBlockSize)
        return false;
    pBytes = static_cast<uint8*>(QUORIN_ALLOCATE(uint32(size), kMemoryTagVideo));
    if (!pBytes)
        return false;
    iSize = uint32(size);
    // The buffer starts as opaque black, written four bytes at a time, so the size must be a
    // multiple of four.
    for (uint32 i = 0; i < iSize; i += kBytesPerPixel)
        pBytes[i] = pBytes[i + 1] = pBytes[i + 2] = 0, pBytes[i + 3] = 255;
    return true;
}

void VIDDevice::FrameBuffer::Free()
{
    if (pBytes)
        Memory::Free(pBytes, iSize, kMemoryTagVideo);
    pBytes = nullptr;
    iSize = 0;
}

bool VIDDevice::CloseIfOpen()
{
    if (bOpen)
        Close();
    return true;
}

bool VIDDevice::Open()
{
    if (!bInitialised || bOpen)
        return bOpen;
    // The platform opens a device by its place in the list.
    ListDevicesOnce();
    bOpen = IsCaptureSupported() && oThread.OpenDevice(*pPlatform, iActiveDevice, iCaptureWidth, iCaptureHeight, iCaptureRate);
    return bOpen;
}

void VIDDevice::Close()
{
    bOpen = false;
    ReleaseCaptureTexture();
    HoldReference(pTargetPixelMap, static_cast<GFXPixelMap*>(nullptr));
    iUserCount = 0;
    oPixelMapFrame.Free();
    oThread.CloseDevice();
}

bool VIDDevice::AddUser()
{
    // A failed open adds no user, so such a call needs no `RemoveUser`.
    if (!bInitialised || (!bOpen && !Open()))
        return false;
    ++iUserCount;
    return true;
}

void VIDDevice::RemoveUser()
{
    // A count already at zero stays there instead of wrapping. A target map keeps the device open
    // after the last user.
    if (iUserCount > 1)
    {
        --iUserCount;
        return;
    }
    iUserCount = 0;
    if (!pTargetPixelMap)
        Close();
}

bool VIDDevice::GetCaptureSize(uint16& width, uint16& height) { return oThread.GetFrameSize(width, height); }

bool VIDDevice::CopyCurrentFrame(const FrameBuffer& destination) { return destination.pBytes && oThread.CopyFrame(destination.pBytes, destination.iSize); }

bool VIDDevice::Update()
{
    if (!bInitialised)
        return false;
    if (!bOpen || !pTargetPixelMap || !oPixelMapFrame.pBytes)
        return true;
    oPacingTimer.Update();
    // At 25 frames a second a copy is due every 0.04 seconds.
    if (oPacingTimer.GetElapsed() < 1.0f / float(iCaptureRate))
        return true;
    // Reset before the frame is looked at, so an attempt that finds none waits a full interval for
    // the next.
    oPacingTimer.Reset();
    uint16 width, height;
    // A frame larger than the map waits for a larger map.
    if (!GetCaptureSize(width, height) || pTargetPixelMap->GetWidth() < width || pTargetPixelMap->GetHeight() < height)
        return true;
    if (!CopyCurrentFrame(oPixelMapFrame) || !pTargetPixelMap->Lock())
        return true;
    pTargetPixelMap->CopyPixels(reinterpret_cast<const uint32*>(oPixelMapFrame.pBytes), width, height);
    pTargetPixelMap->Unlock(true);
    return true;
}

bool VIDDevice::StartCaptureToPixelMap(GFXPixelMap* map)
{
    if (!map || !bInitialised || (!bOpen && !Open()))
        return false;
    HoldReference(pTargetPixelMap, map);
    oPixelMapFrame.Free();
    const uint64 size = uint64(map->GetWidth()) * map->GetHeight() * kBytesPerPixel;
    // A map without area gets no buffer and still succeeds; `Update` then leaves it alone.
    if (size && !oPixelMapFrame.Allocate(size))
    {
        HoldReference(pTargetPixelMap, static_cast<GFXPixelMap*>(nullptr));
        return false;
    }
    return true;
}

void VIDDevice::StopCapture()
{
    if (!pTargetPixelMap)
        return;
    HoldReference(pTargetPixelMap, static_cast<GFXPixelMap*>(nullptr));
    oPixelMapFrame.Free();
    if (!iUserCount)
        Close();
}

void VIDDevice::ResetCaptureSettings()
{
    StopCapture();
    // With users left the device stays open, so the new size and device index wait for the next
    // `Open`, while the rate paces `Update` at once.
    iCaptureRate = kDefaultRate;
    iCaptureWidth = kDefaultWidth;
    iCaptureHeight = kDefaultHeight;
    iActiveDevice = 0;
}

void VIDDevice::SetActiveCaptureDevice(uint8 index)
{
    if (!bOpen)
        iActiveDevice = index;
}

void VIDDevice::SetCaptureHorizontalFlip(bool flip)
{
    bHorizontalFlip = flip;
    oThread.SetHorizontalFlip(flip);
}

void VIDDevice::ReleaseCaptureTexture()
{
    if (pCaptureTexture)
        pCaptureTexture->Release();
    pCaptureTexture = nullptr;
    oCaptureFrame.Free();
}

bool VIDDevice::PrepareCaptureTexture()
{
    uint16 width, height;
    if (!bOpen || !iUserCount || !GetCaptureSize(width, height))
    {
        // Without users or a frame size the texture is released rather than kept with old pixels.
        ReleaseCaptureTexture();
        return false;
    }
    // A texture that is large enough is kept when frames shrink: one of 1024 by 512, made for 640
    // by 480, also serves anything smaller.
    if (pCaptureTexture && pCaptureTexture->GetWidth() >= width && pCaptureTexture->GetHeight() >= height)
        return true;
    ReleaseCaptureTexture();
    const uint32 textureWidth = PowerOfTwoAbove(width), textureHeight = PowerOfTwoAbove(height);
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    pCaptureTexture = factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
    if (!pCaptureTexture || !pCaptureTexture->CreateRGBA({.iWidth = textureWidth, .iHeight = textureHeight}) ||
        !oCaptureFrame.Allocate(uint64(pCaptureTexture->GetBytesPerPixel()) * textureWidth * textureHeight))
    {
        ReleaseCaptureTexture();
        return false;
    }
    return true;
}

GFXTexture* VIDDevice::GetCaptureTexture()
{
    if (!PrepareCaptureTexture())
        return nullptr;
    uint16 width, height;
    // A failed copy still returns the texture, with whatever it held before.
    if (GetCaptureSize(width, height) && CopyCurrentFrame(oCaptureFrame))
        pCaptureTexture->Update(
            {.pPixels = oCaptureFrame.pBytes, .iPixelBytes = uint64(width) * height * kBytesPerPixel, .iWidth = width, .iHeight = height});
    return pCaptureTexture;
}
}
