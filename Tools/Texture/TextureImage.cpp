/*
 * Makes the next mip level with the engine's resizer; odd sides round down, so 5 by 1 becomes 2 by
 * 1.
 */
#include "Tools/Texture/TextureImage.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Quorin::Tools
{
TextureImage TextureImage::Halve() const
{
    TextureImage half(iWidth > 1 ? iWidth / 2 : 1, iHeight > 1 ? iHeight / 2 : 1);
    if (!aPixels.empty())
        EngineCore::ImageUtils::Resize(iWidth, iHeight, 4, aPixels.data(), half.iWidth, half.iHeight, half.aPixels.data());
    return half;
}
}
