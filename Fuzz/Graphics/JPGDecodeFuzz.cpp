// Decodes arbitrary bytes as a JPEG file: the header, a decode at the image's own size and one
// resampled to a small target, then an encode of the result into a buffer that may be too small.

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/GuardedBuffer.h"

#include <bit>
#include <cstdlib>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Testing::GuardedBuffer;

// The library has no coverage instrumentation: which sizes reached which outcome is the feedback.
__attribute__((section("__libfuzzer_extra_counters"))) uint8 gOutcomes[4][17][17];

constexpr uint64 kMaxPixels = uint64(1) << 20;
constexpr uint32 kSmallSide = 16;

bool IsCleared(const uint8* pixels, uint64 size)
{
    for (uint64 i = 0; i < size; ++i)
        if (pixels[i])
            return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFF)
        return 0;
    const GuardedBuffer source(data, size);
    uint32 width = 0, height = 0;
    const bool header = ImageUtils::ReadJPGHeader(source.Data(), uint32(size), width, height);
    const uint64 pixels = uint64(width) * height;
    if (!header || pixels == 0 || pixels > kMaxPixels)
    {
        ++gOutcomes[header][0][0];
        return 0;
    }
    const GuardedBuffer image(pixels * 3);
    const bool decoded = ImageUtils::DecodeJPG(source.Data(), uint32(size), width, height, image.Data());
    // A failed decode leaves nothing behind.
    if (!decoded && !IsCleared(image.Data(), pixels * 3))
        std::abort();
    const GuardedBuffer small(kSmallSide * kSmallSide * 3);
    const bool resampled = ImageUtils::DecodeJPG(source.Data(), uint32(size), kSmallSide, kSmallSide, small.Data());
    if (resampled != decoded)
        std::abort();
    ++gOutcomes[2 + decoded][std::bit_width(width) % 17][std::bit_width(height) % 17];
    if (!decoded)
        return 0;

    // The room given to the encoder comes from the input's last byte: often too little.
    const uint32 room = 600 + uint32(data[size - 1]) * 64;
    const GuardedBuffer encoded(room);
    uint32 written = room;
    if (ImageUtils::EncodeJPG(width, height, 3, image.Data(), encoded.Data(), written, 75) &&
        (written > room || !ImageUtils::DecodeJPG(encoded.Data(), written, width, height, image.Data())))
        std::abort();
    return 0;
}
