#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// An image as the full-screen passes see it, for references worked out on the processor: texels
// bottom row first, channels 0..1, sampled as GL samples a clamped texture.
struct PostImage
{
    using Colour = std::array<float, 4>;

    int iWidth = 0;
    int iHeight = 0;
    std::vector<float> aTexels;

    static PostImage FromBytes(int width, int height, const std::vector<uint8>& bytes)
    {
        PostImage image{width, height, std::vector<float>(bytes.size())};
        for (size_t i = 0; i < bytes.size(); ++i)
            image.aTexels[i] = float(bytes[i]) / 255.0f;
        return image;
    }
    // Each pixel centre's colour from `colour(u, v)`, stored as the 8-bit target would hold it.
    template <typename Function>
    static PostImage Render(int width, int height, Function colour)
    {
        PostImage image{width, height, std::vector<float>(size_t(width) * size_t(height) * 4)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const Colour c = colour((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
                for (size_t k = 0; k < 4; ++k)
                    image.aTexels[(size_t(y) * size_t(width) + size_t(x)) * 4 + k] = std::round(std::clamp(c[k], 0.0f, 1.0f) * 255.0f) / 255.0f;
            }
        return image;
    }
    std::vector<uint8> Bytes() const
    {
        std::vector<uint8> bytes(aTexels.size());
        for (size_t i = 0; i < aTexels.size(); ++i)
            bytes[i] = uint8(std::lround(aTexels[i] * 255.0f));
        return bytes;
    }

    Colour Texel(int x, int y) const
    {
        x = std::clamp(x, 0, iWidth - 1);
        y = std::clamp(y, 0, iHeight - 1);
        const float* t = &aTexels[(size_t(y) * size_t(iWidth) + size_t(x)) * 4];
        return {t[0], t[1], t[2], t[3]};
    }
    Colour Nearest(float u, float v) const { return Texel(int(std::floor(u * float(iWidth))), int(std::floor(v * float(iHeight)))); }
    Colour Linear(float u, float v) const
    {
        const float x = u * float(iWidth) - 0.5f, y = v * float(iHeight) - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        const Colour c00 = Texel(x0, y0), c10 = Texel(x0 + 1, y0), c01 = Texel(x0, y0 + 1), c11 = Texel(x0 + 1, y0 + 1);
        Colour result{};
        for (size_t c = 0; c < 4; ++c)
            result[c] = (c00[c] * (1 - fx) + c10[c] * fx) * (1 - fy) + (c01[c] * (1 - fx) + c11[c] * fx) * fy;
        return result;
    }
};

// Target pixels read top row first, turned bottom row first like the images.
inline std::vector<uint8> FlipRows(const std::vector<uint8>& pixels, int width, int height)
{
    std::vector<uint8> flipped(pixels.size());
    const size_t row = size_t(width) * 4;
    for (size_t y = 0; y < size_t(height); ++y)
        std::copy_n(pixels.begin() + std::ptrdiff_t((size_t(height) - 1 - y) * row), row, flipped.begin() + std::ptrdiff_t(y * row));
    return flipped;
}

// The largest difference over the red, green and blue of every pixel (bottom row first).
inline int WorstChannelDifference(const std::vector<uint8>& pixels, const PostImage& expected)
{
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(pixels[i]) - int(std::lround(expected.aTexels[i] * 255.0f))));
    return worst;
}
}
