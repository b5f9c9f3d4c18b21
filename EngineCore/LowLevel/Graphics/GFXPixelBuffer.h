#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

namespace Quorin::EngineCore
{
// A block of pixels in system memory that read-backs and screenshots fill: formats 1 and 3 take 3
// bytes a pixel, 2 and 4 take 4 (the capture code uses 2, R,G,B,A). Nothing is uploaded anywhere.
class GFXPixelBuffer : public TaggedObject<kMemoryTagTextures>, public RefCounter
{
public:
    enum LockMode : uint32
    {
        kUnlocked = 0,
        kLockRead = 1,
        kLockWrite = 2,
        kLockReadWrite = 3
    };
    enum Format : uint32
    {
        kFormatRGB = 1,
        kFormatRGBA = 2,
        kFormatBGR = 3,
        kFormatBGRA = 4
    };

    // A format outside 1 to 4 is refused with its error: no size is made up for it.
    static bool Create(uint32 pixelCount, uint32 format, GFXPixelBuffer*& buffer);
    void Release() override;

    // `count` 0 locks from `first` to the end. False, with nothing locked, for an empty range or one
    // past the buffer.
    bool Lock(uint32 mode, uint32 first, uint32 count);
    void Unlock();

    [[nodiscard]] uint32 GetPixelCount() const { return iPixelCount; }
    [[nodiscard]] uint32 GetBytesPerPixel() const { return iBytesPerPixel; }
    [[nodiscard]] uint32 GetFormat() const { return iFormat; }
    [[nodiscard]] uint32 GetLockMode() const { return iLockMode; }
    [[nodiscard]] uint8* GetLockedData() const { return pLocked; }

private:
    GFXPixelBuffer() = default;
    ~GFXPixelBuffer() override;

    uint32 iPixelCount = 0;
    uint32 iBytesPerPixel = 0;
    uint32 iFormat = 0;
    uint32 iLockMode = kUnlocked;
    uint8* pData = nullptr;
    uint8* pLocked = nullptr;
};
}
