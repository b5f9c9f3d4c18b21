#pragma once

#include "Tools/Texture/TextureImage.h"

namespace Quorin::Testing
{
// Four quadrants of pure colours, exact in every compressed format: red at the bottom left, green
// to its right, blue above red, white at the top right.
inline Tools::TextureImage TextureQuadrants(uint32 width, uint32 height, uint8 alpha = 255)
{
    Tools::TextureImage image(width, height);
    static constexpr uint8 kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x)
        {
            const uint8* colour = kColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8* pixel = image.At(x, y);
            pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2], pixel[3] = alpha;
        }
    return image;
}
}
