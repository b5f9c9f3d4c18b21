#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// SHA-1 of a byte range, and HMAC-SHA1 of a message under a key. Keeps no state between calls;
// safe on any thread.
class SHA1
{
public:
    static constexpr uint32 kDigestSize = 20;
    static constexpr uint32 kHexSize = 2 * kDigestSize + 1;
    static constexpr uint32 kBlockSize = 64;

    // False (and a log line) for a null range of some bytes.
    static bool ComputeDigest(uint32 count, const void* bytes, uint8 (&digest)[kDigestSize]);
    // 40 lowercase hexadecimal digits and a terminator; empty on failure.
    static bool ComputeHex(uint32 count, const void* bytes, char (&text)[kHexSize]);

    // RFC 2104 with SHA-1: keys longer than a block are replaced by their digest.
    static bool ComputeHMACDigest(uint32 messageCount, const void* message, uint32 keyCount, const void* key,
                                  uint8 (&digest)[kDigestSize]);
    static bool ComputeHMACHex(uint32 messageCount, const void* message, uint32 keyCount, const void* key, char (&text)[kHexSize]);

    // 40 lowercase hexadecimal digits; the empty string on failure. Strings are hashed without
    // their terminator.
    [[nodiscard]] static String Compute(uint32 count, const void* bytes);
    [[nodiscard]] static String ComputeHexDigest(const String& text);
    [[nodiscard]] static String ComputeHMACHexDigest(const String& message, const String& key);
};
}
