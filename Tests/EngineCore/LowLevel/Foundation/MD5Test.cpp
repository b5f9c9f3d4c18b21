/*
 * Compares MD5 results with known answers: published digests of short strings, and OpenSSL's
 * digests of random bytes at several lengths and start offsets. The string, raw-byte and hex entry
 * points are exercised separately. Null input is valid with a zero length and refused with a
 * nonzero one, which must also log a warning.
 */
#include "Tests/Support/DigestReference.h"
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/MD5.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
std::string Hex(const void* bytes, size_t count) { return Testing::EngineHex<MD5>(bytes, count); }

TEST(MD5Test, RfcSuite)
{
    const struct
    {
        const char* pMessage;
        const char* pDigest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.pMessage, std::strlen(c.pMessage)), c.pDigest) << '"' << c.pMessage << '"';
}

TEST(MD5Test, MatchesOpenSSLAcrossBlockBoundaries)
{
    // Reads start up to 5 bytes into the buffer, so it must hold at least the longest boundary
    // length plus 5.
    const std::vector<uint8_t> bytes = Testing::RandomBytes(100008, 3);
    for (size_t length : Testing::BoundaryLengths())
        for (size_t alignment : {0, 1, 5})
            EXPECT_EQ(Hex(bytes.data() + alignment, length), Testing::ReferenceDigest(EVP_md5(), bytes.data() + alignment, length))
                << length << " at +" << alignment;
}

TEST(MD5Test, StringsHashTheirCharactersWithoutTheTerminator)
{
    EXPECT_EQ(MD5::Compute(String()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5::Compute(String("")), "d41d8cd98f00b204e9800998ecf8427e");
    const String digest = MD5::Compute(String("message digest"));
    EXPECT_EQ(digest, "f96b697d7cb7938d525a2f31aaf161d0");
    // 32 hex digits plus the terminator, which GetLength counts.
    EXPECT_EQ(digest.GetLength(), 33u);
}

TEST(MD5Test, RawDigestAndNullInput)
{
    uint8 digest[MD5::kDigestSize];
    ASSERT_TRUE(MD5::ComputeDigest(3, "abc", digest));
    EXPECT_EQ(Testing::ToHex(digest, sizeof digest), "900150983cd24fb0d6963f7d28e17f72");
    // Zero bytes need no data, so a null pointer gives the empty-message digest instead of
    // failing.
    ASSERT_TRUE(MD5::ComputeDigest(0, nullptr, digest));
    EXPECT_EQ(Testing::ToHex(digest, sizeof digest), "d41d8cd98f00b204e9800998ecf8427e");

    Testing::LogRecorder capture;
    // Filled beforehand so that the empty string below proves the failing call wrote a terminator
    // rather than leaving the buffer alone.
    char text[MD5::kHexSize] = "unchanged";
    EXPECT_FALSE(MD5::ComputeHex(4, nullptr, text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Testing::LogRecorder::Warnings().size(), 1u);
}
}
}
