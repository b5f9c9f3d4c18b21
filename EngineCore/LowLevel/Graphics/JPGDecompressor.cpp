/*
 * Sets up the shared decompressor with the JPEG decode function, RGB output and a waiting
 * shutdown.
 */
#include "EngineCore/LowLevel/Graphics/JPGDecompressor.h"

namespace Quorin::EngineCore
{
ImageUtils::JPGDecompressor::JPGDecompressor() : ImageDecompressor("JPGDecompressorThread", &DecodeJPG, kFormatRGB, 3) {}

ImageUtils::JPGDecompressor::~JPGDecompressor() { StopAndWait(kStopPollMicroseconds); }
}
