#include "EngineCore/LowLevel/Graphics/JPGDecompressor.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kThreadKind = 4;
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

bool ImageUtils::JPGDecompressor::AllocatePixels(uint32 targetWidth, uint32 targetHeight)
{
    FreePixels();
    pPixels = AllocateScratch(GetImageSize(targetWidth, targetHeight, 3));
    if (!pPixels)
        return false;
    iTargetWidth = targetWidth;
    iTargetHeight = targetHeight;
    return true;
}

int ImageUtils::JPGDecompressor::Decode()
{
    if (DecodeJPG(pCompressedData, iCompressedSize, iTargetWidth, iTargetHeight, pPixels))
        return 0;
    FreePixels();
    return 1;
}

int ImageUtils::JPGDecompressor::Run() { return Decode(); }

void ImageUtils::JPGDecompressor::FreePixels()
{
    FreeScratch(pPixels, GetImageSize(iTargetWidth, iTargetHeight, 3));
    pPixels = nullptr;
    iTargetWidth = iTargetHeight = 0;
}
}
