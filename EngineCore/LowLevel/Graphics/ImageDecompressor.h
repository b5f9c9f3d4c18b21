#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Quorin::EngineCore
{
// Decodes one compressed image into plain pixels of a target size on its own thread, with the full
// mip chain behind them when asked. The owner fills the compressed data and makes the pixel block,
// starts the thread (or calls `Decode` itself when it cannot), and reads the pixels once `IsRunning`
// is false. A failed decode leaves no pixels.
class ImageUtils::ImageDecompressor : public TaggedObject<kMemoryTagTextures>, public Thread
{
public:
    // Decodes `size` bytes into the target's pixels, of the decompressor's pixel format.
    using DecodeFunction = bool (*)(const uint8* data, uint32 size, uint32 width, uint32 height, uint8* pixels);

    // `decodeBytesPerPixel`: what the decode writes for each pixel before it packs them into the
    // pixel format, if more.
    ImageDecompressor(const char* threadName, DecodeFunction decode, uint8 pixelFormat, uint32 decodeBytesPerPixel);
    ~ImageDecompressor() override;

    // A block of `size` bytes for the compressed data, replacing any earlier one; null when it cannot be made.
    uint8* AllocateCompressedData(uint32 size);
    // The decoded image's block, target width x target height pixels; with `mipChain`, room for the
    // full chain behind it, which the decode then makes there.
    bool AllocatePixels(uint32 targetWidth, uint32 targetHeight, bool mipChain = false);

    // The decode itself, on whichever thread calls it: 0 on success, 1 otherwise.
    int Decode();

    [[nodiscard]] const uint8* GetCompressedData() const { return pCompressedData; }
    [[nodiscard]] uint32 GetCompressedSize() const { return iCompressedSize; }
    [[nodiscard]] const uint8* GetPixels() const { return pPixels; }
    [[nodiscard]] uint64 GetPixelBytes() const { return iPixelBytes; }
    [[nodiscard]] uint8 GetPixelFormat() const { return iPixelFormat; }
    [[nodiscard]] bool HasMipChain() const { return bMipChain; }
    [[nodiscard]] uint32 GetTargetWidth() const { return iTargetWidth; }
    [[nodiscard]] uint32 GetTargetHeight() const { return iTargetHeight; }

protected:
    // How often a destructor looks whether the thread has stopped.
    static constexpr uint32 kStopPollMicroseconds = 1000;

    int Run() override;

private:
    void FreePixels();

    DecodeFunction pfnDecode;
    uint8 iPixelFormat;
    uint32 iBytesPerPixel;
    uint32 iDecodeBytesPerPixel;
    uint8* pCompressedData = nullptr;
    uint32 iCompressedSize = 0;
    uint8* pPixels = nullptr;
    uint64 iPixelBytes = 0;
    uint32 iTargetWidth = 0;
    uint32 iTargetHeight = 0;
    bool bMipChain = false;
};
}
