#pragma once

#include "EngineCore/LowLevel/Graphics/ImageDecompressor.h"

namespace Quorin::EngineCore
{
// Decodes one JPEG file into R,G,B pixels of a target size on its own thread.
class ImageUtils::JPGDecompressor : public ImageUtils::ImageDecompressor
{
public:
    JPGDecompressor();
    // The thread is waited for before the decompressor's own part goes: its run loop calls through it.
    ~JPGDecompressor() override;
};
}
