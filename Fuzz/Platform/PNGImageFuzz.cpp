// Decodes arbitrary bytes as the splash picture: refused, or a picture of bounded sides whose every
// pixel can be read.

#include "Platform/Image/PNGImage.h"
#include "Tests/Support/GuardedBuffer.h"

#include <bit>
#include <cstdlib>

namespace
{
using namespace Quorin;
using Quorin::Testing::GuardedBuffer;

// The library has no coverage instrumentation: which sizes reached which outcome is the feedback.
__attribute__((section("__libfuzzer_extra_counters"))) uint8 gOutcomes[2][14][14];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFF)
        return 0;
    const GuardedBuffer source(data, size);
    Platform::PNGImage image;
    const bool decoded = image.Decode(source.Data(), uint32(size));
    const uint32 width = image.GetWidth(), height = image.GetHeight();
    if (decoded != !image.IsEmpty() || width > Platform::PNGImage::kMaxSide || height > Platform::PNGImage::kMaxSide || (decoded && (!width || !height)))
        std::abort();
    ++gOutcomes[decoded][std::bit_width(width) % 14][std::bit_width(height) % 14];
    // Every byte of the rows is there to be read.
    uint32 sum = 0;
    for (uint64 i = 0, count = uint64(width) * height * 4; i < count; ++i)
        sum += image.GetPixels()[i];
    return int(sum & 0);
}
