#include "EngineCore/LowLevel/Graphics/JPGDecompressor.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kThreadKind = 4;
// R,G,B.
constexpr uint32 kDecodedBytesPerPixel = 3;
constexpr uint32 kStopPollMicroseconds = 1000;
}

ImageUtils::JPGDecompressor::JPGDecompressor()
{
    SetName("JPGDecompressorThread");
    SetKind(kThreadKind);
}

ImageUtils::JPGDecompressor::~JPGDecompressor()
{
    StopAndWait(kStopPollMicroseconds);
    FreeScratch(pCompressedData, iCompressedSize);
    FreePixels();
}

uint8* ImageUtils::JPGDecompressor::AllocateCompressedData(uint32 size)
{
    FreeScratch(pCompressedData, iCompressedSize);
    pCompressedData = AllocateScratch(size);
    iCompressedSize = pCompressedData ? size : 0;
    return pCompressedData;
}

bool ImageUtils::JPGDecompressor::AllocatePixels(uint32 targetWidth, uint32 targetHeight, bool mipChain)
{
    FreePixels();
    const uint64 size = mipChain ? GetMipChainSize(targetWidth, targetHeight, kDecodedBytesPerPixel) : GetImageSize(targetWidth, targetHeight, kDecodedBytesPerPixel);
    pPixels = AllocateScratch(size);
    if (!pPixels)
        return false;
    iPixelBytes = size;
    iTargetWidth = targetWidth;
    iTargetHeight = targetHeight;
    bMipChain = mipChain;
    return true;
}

int ImageUtils::JPGDecompressor::Decode()
{
    if (DecodeJPG(pCompressedData, iCompressedSize, iTargetWidth, iTargetHeight, pPixels))
    {
        // Made here, in the block the levels go to the device from, off the main thread.
        if (bMipChain)
            MakeMipChain(iTargetWidth, iTargetHeight, kDecodedBytesPerPixel, pPixels);
        return 0;
    }
    FreePixels();
    return 1;
}

int ImageUtils::JPGDecompressor::Run() { return Decode(); }

void ImageUtils::JPGDecompressor::FreePixels()
{
    FreeScratch(pPixels, iPixelBytes);
    pPixels = nullptr;
    iPixelBytes = 0;
    iTargetWidth = iTargetHeight = 0;
    bMipChain = false;
}
}
