#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "Tests/Support/GuardedBuffer.h"

#include <bit>
#include <cstdlib>

namespace Quorin::Fuzzing
{
using DecoderFunction = uint32 (*)(const uint8*, uint32, uint8*, uint32*);

// zlib and UCL are system libraries without coverage instrumentation, so libFuzzer would see no
// progress inside them: how much a stream decodes, and with which result, is the feedback instead.
constexpr uint32 kLengthBuckets = 4 * 33;
__attribute__((section("__libfuzzer_extra_counters"))) static uint8 gDecodeCounters[2][kLengthBuckets];

// Four buckets per power of two.
inline uint32 LengthBucket(uint32 length)
{
    const uint32 width = uint32(std::bit_width(length));
    const uint32 fraction = width > 2 ? (length >> (width - 3)) & 3 : 0;
    return width * 4 + fraction;
}

// Input: three little-endian bytes of destination room (up to 1 MB), then the stream.
// Both buffers end against a guard page, so an overrun inside an uninstrumented library faults too.
inline int RunDecoder(DecoderFunction pDecoder, const uint8* pData, size_t size)
{
    if (size < 3)
        return 0;
    const uint32 room = (uint32(pData[0]) | uint32(pData[1]) << 8 | uint32(pData[2]) << 16) & 0xFFFFF;
    const Testing::GuardedBuffer source(pData + 3, size - 3);
    const Testing::GuardedBuffer destination(room);
    if (!source.Data() || !destination.Data())
        return 0;
    uint32 length = room;
    const uint32 result = pDecoder(source.Data(), uint32(size - 3), destination.Data(), &length);
    if (result > 1 || length > room)
        std::abort();
    ++gDecodeCounters[result][LengthBucket(length)];
    return 0;
}
}
