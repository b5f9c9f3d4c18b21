/*
 * Works out on the processor what a chain of full-screen passes leaves in an 8-bit target, for
 * comparison with pixels read back. A PostImage is decoded from bytes or rendered by calling a
 * colour function at each pixel centre, and a rendered image is then the source that a later step
 * samples through Nearest or Linear. BloomReference chains such renders from scene to final image,
 * each rounded to 8 bits on the way. Read-backs go through FlipRows before WorstChannelDifference,
 * because both sides must have the bottom row first.
 */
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
    // Four floats a pixel, rows without padding: in an image 4 wide, texel (1, 2) starts at (2 * 4
    // + 1) * 4 = 36.
    std::vector<float> aTexels;

    // `bytes` must hold width * height * 4 values: Texel indexes by the dimensions, not by the
    // vector's size.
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
                // The half moves the sample to the pixel's centre: x = 1 in an image 4 wide gives
                // u = 0.375.
                const Colour c = colour((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
                for (size_t k = 0; k < 4; ++k)
                    image.aTexels[(size_t(y) * size_t(width) + size_t(x)) * 4 + k] = std::round(std::clamp(c[k], 0.0f, 1.0f) * 255.0f) / 255.0f;
            }
        return image;
    }
    std::vector<uint8> Bytes() const
    {
        std::vector<uint8> bytes(aTexels.size());
        // Rounds, because k / 255 * 255 can come out just below k in floats and a plain cast would
        // then lose a step.
        for (size_t i = 0; i < aTexels.size(); ++i)
            bytes[i] = uint8(std::lround(aTexels[i] * 255.0f));
        return bytes;
    }

    // Linear relies on the clamp for neighbours at -1 or iWidth. The image needs at least one
    // texel, or the clamp's bounds cross.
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
        // In these coordinates texel centres are whole numbers, so a sample at a centre returns
        // its texel unmixed. With width 4, u = 0.5 gives x = 1.5: half of texel 1, half of texel
        // 2.
        const float x = u * float(iWidth) - 0.5f, y = v * float(iHeight) - 0.5f;
        // Floor, not a cast: u = 0 gives x = -0.5, which must become x0 = -1 with fx = 0.5 and not
        // 0 with a negative weight.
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
    // Every fourth byte is alpha and is left out. The result is in 8-bit steps, and an empty
    // `pixels` gives 0.
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(pixels[i]) - int(std::lround(expected.aTexels[i] * 255.0f))));
    return worst;
}

inline float Luminance(const PostImage::Colour& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }
inline PostImage::Colour Pixel(float r, float g, float b) { return {r, g, b, 1.0f}; }

// The 2x2 average the downscale passes take: four linear taps half a texel off the centre.
inline PostImage::Colour FourTaps(const PostImage& image, float u, float v)
{
    // When the target is exactly half as large, the taps fall on four texel centres: from 4 wide
    // to 2, u = 0.25 taps 0.125 and 0.375, the centres of texels 0 and 1.
    const float hx = 0.5f / float(image.iWidth), hy = 0.5f / float(image.iHeight);
    PostImage::Colour sum{};
    for (const auto& [du, dv] : {std::pair{-hx, -hy}, std::pair{hx, -hy}, std::pair{hx, hy}, std::pair{-hx, hy}})
    {
        const PostImage::Colour t = image.Linear(u + du, v + dv);
        for (size_t c = 0; c < 4; ++c)
            sum[c] += 0.25f * t[c];
    }
    return sum;
}

// The seven-tap blur along u or v, `distance` in texels of the image.
inline PostImage::Colour BlurTaps(const PostImage& image, float u, float v, bool alongU, float distance)
{
    // The weights add up to 1, so flat areas keep their colour. At distance 1 the 0.75 tap falls
    // between texels, and Linear mixes a quarter of the centre with three quarters of its
    // neighbour.
    constexpr float kOffsets[7] = {-2.75f, -1.75f, -0.75f, 0.0f, 0.75f, 1.75f, 2.75f};
    constexpr float kWeights[7] = {0.05f, 0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f};
    PostImage::Colour sum{0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < 7; ++i)
    {
        const PostImage::Colour t = alongU ? image.Linear(u + kOffsets[i] * distance / float(image.iWidth), v)
                                           : image.Linear(u, v + kOffsets[i] * distance / float(image.iHeight));
        for (size_t c = 0; c < 3; ++c)
            sum[c] += kWeights[i] * t[c];
    }
    return sum;
}

// The bloom of the post chain over `scene` (reduced twice before its bright pass, blurred `passes`
// times, added back by `intensity`), worked out image by image at the sizes of the target's blur set.
inline PostImage BloomReference(const PostImage& scene, float intensity, float threshold, float coloring, int passes)
{
    // Both sides must be at least 16, or the smallest image is empty and can't be sampled. A
    // 320x480 scene gives 160x240, 80x120 and 20x30.
    const int w = scene.iWidth, h = scene.iHeight;
    const PostImage half = PostImage::Render(w >> 1, h >> 1, [&](float u, float v) { return FourTaps(scene, u, v); });
    PostImage quarter = PostImage::Render(w >> 2, h >> 2,
                                          [&](float u, float v)
                                          {
                                              const PostImage::Colour m = FourTaps(half, u, v);
                                              const float l = Luminance(m);
                                              PostImage::Colour out{0.0f, 0.0f, 0.0f, 1.0f};
                                              for (size_t k = 0; k < 3; ++k)
                                              {
                                                  // `coloring` 0 gives the grey of the luminance, 1
                                                  // the colour unchanged.
                                                  const float c = l + (m[k] - l) * coloring;
                                                  // Cut channel by channel, and what passes stays
                                                  // whole: with coloring 1 and threshold 0.5, (0.8,
                                                  // 0.4, 0.1) becomes (0.8, 0, 0).
                                                  out[k] = c >= threshold ? c : 0.0f;
                                              }
                                              return out;
                                          });
    // The step here is four to one, so the taps average just the middle 2x2 texels of each 4x4
    // block.
    PostImage sixteenth = PostImage::Render(w >> 4, h >> 4, [&](float u, float v) { return FourTaps(quarter, u, v); });
    for (int pass = 0; pass < passes; ++pass)
    {
        const float offset = pass == 0 ? 2.0f : 1.0f;
        for (PostImage* image : {&quarter, &sixteenth})
        {
            // The second direction reads `along`, already rounded to 8 bits, so `*image` is
            // replaced only once nothing samples it any more.
            const PostImage along = PostImage::Render(image->iWidth, image->iHeight, [&](float u, float v) { return BlurTaps(*image, u, v, true, offset); });
            *image = PostImage::Render(along.iWidth, along.iHeight, [&](float u, float v) { return BlurTaps(along, u, v, false, offset); });
        }
    }
    // Half the quarter image, then a quarter of the sixteenth added: next frame's previous bloom too.
    const PostImage halved = PostImage::Render(quarter.iWidth, quarter.iHeight,
                                               [&](float u, float v)
                                               {
                                                   const PostImage::Colour c = quarter.Nearest(u, v);
                                                   return Pixel(c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f);
                                               });
    // Halving and adding are separate renders because the rounding between them shows: with both
    // images at 255, `halved` holds 128 and the sum 128 + 63.75 is stored as 192, where a single
    // step would give 191.
    const PostImage bloom = PostImage::Render(quarter.iWidth, quarter.iHeight,
                                              [&](float u, float v)
                                              {
                                                  const PostImage::Colour a = halved.Nearest(u, v), b = sixteenth.Linear(u, v);
                                                  return Pixel(a[0] + 0.25f * b[0], a[1] + 0.25f * b[1], a[2] + 0.25f * b[2]);
                                              });
    return PostImage::Render(w, h,
                             [&](float u, float v)
                             {
                                 const PostImage::Colour c = scene.Nearest(u, v), b = bloom.Linear(u, v);
                                 return Pixel(c[0] + intensity * b[0], c[1] + intensity * b[1], c[2] + intensity * b[2]);
                             });
}
}
