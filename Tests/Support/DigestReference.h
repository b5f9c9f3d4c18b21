#pragma once

// Reference digests from OpenSSL and generated inputs for the digest tests.

#include "Tests/Support/GeneratedBytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline std::string ToHex(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

inline std::string ReferenceDigest(const EVP_MD* type, const void* bytes, size_t count)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes, count, digest, &size, type, nullptr);
    return ToHex(digest, size);
}

inline std::string ReferenceHMACSHA1(const void* message, size_t messageCount, const void* key, size_t keyCount)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static const unsigned char kNoKey = 0;
    HMAC(EVP_sha1(), keyCount ? key : &kNoKey, int(keyCount), static_cast<const unsigned char*>(message), messageCount, digest, &size);
    return ToHex(digest, size);
}

// The engine's hexadecimal digest (MD5 or SHA1) of a byte range.
template <typename Digest>
std::string EngineHex(const void* bytes, size_t count)
{
    char text[Digest::kHexSize];
    EXPECT_TRUE(Digest::ComputeHex(uint32_t(count), bytes, text));
    return text;
}

// Lengths around the 64-byte block and its 56-byte padding limit, and a few longer ones.
inline const std::vector<size_t>& BoundaryLengths()
{
    static const std::vector<size_t> lengths = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4031, 4032, 4033, 100000};
    return lengths;
}
}
