/*
 * Runs a decode function over a compressed block, on the object's own thread through Run or on the
 * caller's through Decode. Both blocks must have been made first, because Decode passes them
 * straight on. The fields have no lock, so the owner leaves them alone while the thread runs.
 */
#include "EngineCore/LowLevel/Graphics/ImageDecompressor.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kDecompressorThreadKind = 4;
}

ImageUtils::ImageDecompressor::ImageDecompressor(const char* threadName, DecodeFunction decode, uint8 pixelFormat, uint32 decodeBytesPerPixel)
    : pfnDecode(decode), iPixelFormat(pixelFormat), iBytesPerPixel(pixelFormat == kFormatRGB ? 3 : 4), iDecodeBytesPerPixel(decodeBytesPerPixel)
{
    SetName(threadName);
    SetKind(kDecompressorThreadKind);
}

ImageUtils::ImageDecompressor::~ImageDecompressor()
{
    // The thread may still be using both blocks, so it has to stop before they are freed.
    StopAndWait(kStopPollMicroseconds);
    FreeScratch(pCompressedData, iCompressedSize);
    FreePixels();
}

uint8* ImageUtils::ImageDecompressor::AllocateCompressedData(uint32 size)
{
    FreeScratch(pCompressedData, iCompressedSize);
    pCompressedData = AllocateScratch(size);
    iCompressedSize = pCompressedData ? size : 0;
    return pCompressedData;
}

bool ImageUtils::ImageDecompressor::AllocatePixels(uint32 targetWidth, uint32 targetHeight, bool mipChain)
{
    FreePixels();
    // The decode may write wider pixels before packing them, so the larger need wins. For 4 x 4
    // R,G,B with a four-byte decode, the chain takes 48 + 12 + 3 = 63 bytes and the decode 64, so
    // 64 are allocated.
    const uint64 packed = mipChain ? GetMipChainSize(targetWidth, targetHeight, iBytesPerPixel) : GetImageSize(targetWidth, targetHeight, iBytesPerPixel);
    const uint64 decoded = GetImageSize(targetWidth, targetHeight, iDecodeBytesPerPixel);
    const uint64 size = packed > decoded ? packed : decoded;
    if (!size)
        return false;
    pPixels = AllocateScratch(size);
    if (!pPixels)
        return false;
    iPixelBytes = size;
    iTargetWidth = targetWidth;
    iTargetHeight = targetHeight;
    bMipChain = mipChain;
    return true;
}

int ImageUtils::ImageDecompressor::Decode()
{
    if (pfnDecode(pCompressedData, iCompressedSize, iTargetWidth, iTargetHeight, pPixels))
    {
        // Made here, in the block the levels go to the device from, off the main thread.
        if (bMipChain)
            MakeMipChain(iTargetWidth, iTargetHeight, iBytesPerPixel, pPixels);
        return 0;
    }
    // Null pixels are how the owner sees the failure after a threaded run.
    FreePixels();
    return 1;
}

int ImageUtils::ImageDecompressor::Run() { return Decode(); }

void ImageUtils::ImageDecompressor::FreePixels()
{
    FreeScratch(pPixels, iPixelBytes);
    pPixels = nullptr;
    iPixelBytes = 0;
    iTargetWidth = iTargetHeight = 0;
    bMipChain = false;
}
}
