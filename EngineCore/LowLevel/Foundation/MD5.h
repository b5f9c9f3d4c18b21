#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// MD5 of a byte range. Keeps no state between calls; safe on any thread.
class MD5
{
public:
    static constexpr uint32 kDigestSize = 16;
    static constexpr uint32 kHexSize = 2 * kDigestSize + 1;

    // False (and a log line) for a null range of some bytes.
    static bool ComputeDigest(uint32 count, const void* bytes, uint8 (&digest)[kDigestSize]);
    // 32 lowercase hexadecimal digits and a terminator; empty on failure.
    static bool ComputeHex(uint32 count, const void* bytes, char (&text)[kHexSize]);

    // 32 lowercase hexadecimal digits of the characters without the terminator.
    [[nodiscard]] static String Compute(const String& text);
};
}
