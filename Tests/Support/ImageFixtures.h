#pragma once

// Generated images for the image tests and benchmarks: rows packed, bottom row first.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace Quorin::EngineCore::Testing
{
using Pixels = std::vector<std::uint8_t>;

// Smooth ramps in every channel, the kind of content lossy coding keeps close.
inline Pixels GradientImage(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel)
{
    Pixels pixels(std::size_t(width) * height * bytesPerPixel);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * bytesPerPixel];
            p[0] = std::uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = std::uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = std::uint8_t((x + y) * 127 / (width + height));
            if (bytesPerPixel == 4)
                p[3] = std::uint8_t(255 - p[0]);
        }
    return pixels;
}

// Pixels drawn from a few values, so that runs of equal pixels occur.
inline Pixels PatchyImage(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Pixels pixels(std::size_t(width) * height * bytesPerPixel);
    for (std::size_t i = 0; i < pixels.size(); i += bytesPerPixel)
    {
        const std::uint8_t shade = std::uint8_t(generator() % 3 * 100);
        const bool repeat = i >= bytesPerPixel && generator() % 4 != 0;
        for (std::uint32_t c = 0; c < bytesPerPixel; ++c)
            pixels[i + c] = repeat ? pixels[i - bytesPerPixel + c] : std::uint8_t(shade + c);
    }
    return pixels;
}

// Largest and mean absolute difference between two images of the same size.
struct ImageError
{
    int iMax = 0;
    double fMean = 0.0;
};

inline ImageError CompareImages(const Pixels& a, const Pixels& b)
{
    ImageError error;
    if (a.size() != b.size() || a.empty())
        return {256, 256.0};
    long total = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const int difference = std::abs(int(a[i]) - int(b[i]));
        error.iMax = difference > error.iMax ? difference : error.iMax;
        total += difference;
    }
    error.fMean = double(total) / double(a.size());
    return error;
}
}
