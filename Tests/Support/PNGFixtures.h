#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quorin::Testing
{
// `pixels` (RGBA rows, top first) written by libpng as a PNG of `format` (PNG_FORMAT_RGBA,
// PNG_FORMAT_GRAY, ...); `pixels` holds that format's channels. Empty when libpng refuses.
inline std::string WritePNG(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t format = PNG_FORMAT_RGBA)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    bytes.resize(size);
    return bytes;
}

// A picture whose pixels all differ: red follows x, green y, blue both, alpha steps across rows.
inline std::vector<uint8_t> GradientPixels(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 255 / (width > 1 ? width - 1 : 1)), uint8_t(y * 255 / (height > 1 ? height - 1 : 1)),
                                         uint8_t((x * 37 + y * 11) & 255), uint8_t(y % 2 ? 255 : 96 + (x * 8) % 160)});
    return pixels;
}
}
