/*
 * Checks SHA1 digests and HMACs in their raw, hex text and String forms. Fixed vectors pin known
 * results, while random bytes of many lengths are compared with reference digests computed apart
 * from the engine. SHA1Hex and HMACHex reduce the engine's calls to text that can be compared
 * directly. The failure cases hold a LogRecorder while they pass null input.
 */
#include "Tests/Support/DigestReference.h"
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/SHA1.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
std::string SHA1Hex(const void* bytes, size_t count) { return Testing::EngineHex<SHA1>(bytes, count); }

// Sizes are passed apart from the pointers, so keys and messages may hold zero bytes. The check is
// EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string HMACHex(const std::string& message, const std::string& key)
{
    char text[SHA1::kHexSize];
    EXPECT_TRUE(SHA1::ComputeHMACHex(uint32(message.size()), message.data(), uint32(key.size()), key.data(), text));
    return text;
}

TEST(SHA1Test, FipsVectors)
{
    EXPECT_EQ(SHA1Hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(SHA1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the padding's marker byte and 8-byte length bring it to 65, one more than a block
    // holds, so a second block is needed.
    const char* twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(SHA1Hex(twoBlocks, std::strlen(twoBlocks)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000000 is 15625 whole blocks of 64, so the padding takes a block of its own.
    const std::string million(1000000, 'a');
    EXPECT_EQ(SHA1Hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1Test, MatchesOpenSSLAcrossBlockBoundaries)
{
    // The start offset plus the length must stay within these bytes: from offset 3, at most 100005
    // can be read.
    const std::vector<uint8_t> bytes = Testing::RandomBytes(100008, 4);
    for (size_t length : Testing::BoundaryLengths())
        for (size_t alignment : {0, 3})
            EXPECT_EQ(SHA1Hex(bytes.data() + alignment, length), Testing::ReferenceDigest(EVP_sha1(), bytes.data() + alignment, length))
                << length << " at +" << alignment;
}

TEST(SHA1Test, RawDigestIsTheChainingWordsBigEndian)
{
    uint8 digest[SHA1::kDigestSize];
    ASSERT_TRUE(SHA1::ComputeDigest(3, "abc", digest));
    // The hex text of this digest starts with a9993e36 and ends with 9d. Words stored
    // little-endian would put 0x36 first.
    EXPECT_EQ(digest[0], 0xa9);
    EXPECT_EQ(digest[19], 0x9d);
}

TEST(SHA1Test, HmacRfc2202)
{
    const struct
    {
        // A key given as a plain literal ends at its first zero byte; the one counting from 01 to
        // 19 has none and keeps its 25 bytes.
        std::string sKey;
        std::string sMessage;
        const char* pDigest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", std::string(50, '\xcd'),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HMACHex(c.sMessage, c.sKey), c.pDigest) << c.sMessage;
}

TEST(SHA1Test, HmacKeysAroundTheBlockSizeAndLongMessages)
{
    const std::vector<uint8_t> random = Testing::RandomBytes(9000, 5);
    const std::string bytes(random.begin(), random.end());
    // Keys of 63, 64 and 65 bytes lie around the 64-byte block. The inner hash covers one block
    // made from the key and then the message, so a message of 55 bytes leaves exactly the 9 bytes
    // the padding needs, 4032 brings the total to 4096, and 4033 goes one past.
    for (size_t keyLength : {0, 1, 20, 63, 64, 65, 200})
        for (size_t messageLength : {0, 1, 55, 64, 4032, 4033, 9000})
        {
            const std::string key = bytes.substr(0, keyLength);
            // For length 0 this is substr(9000), which is allowed at the very end of the string
            // and gives an empty message.
            const std::string message = bytes.substr(9000 - messageLength);
            EXPECT_EQ(HMACHex(message, key), Testing::ReferenceHMACSHA1(message.data(), message.size(), key.data(), key.size()))
                << "key " << keyLength << ", message " << messageLength;
        }

    // A 65-byte key stands for its 20-byte digest; a 64-byte one is used as it is.
    const std::string longKey = bytes.substr(0, 65);
    uint8 keyDigest[SHA1::kDigestSize];
    ASSERT_TRUE(SHA1::ComputeDigest(65, longKey.data(), keyDigest));
    EXPECT_EQ(HMACHex("message", longKey), HMACHex("message", std::string(reinterpret_cast<char*>(keyDigest), 20)));
    // Shorter keys are padded with zeros to a block, so the two keys differ only in byte 64. The
    // check relies on that random byte not being zero.
    EXPECT_NE(HMACHex("message", bytes.substr(0, 64)), HMACHex("message", bytes.substr(0, 63)));
}

TEST(SHA1Test, StringForms)
{
    EXPECT_EQ(SHA1::ComputeHexDigest(String()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(SHA1::ComputeHexDigest(String("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const String digest = SHA1::Compute(3, "abc");
    EXPECT_EQ(digest, "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 40 hex digits and the ending zero, which GetLength counts.
    EXPECT_EQ(digest.GetLength(), 41u);
    EXPECT_EQ(SHA1::ComputeHMACHexDigest(String("what do ya want for nothing?"), String("Jefe")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(SHA1::ComputeHMACHexDigest(String(), String()), Testing::ReferenceHMACSHA1("", 0, "", 0).c_str());

    Testing::LogRecorder capture;
    EXPECT_TRUE(SHA1::Compute(2, nullptr).IsEmpty());
}

TEST(SHA1Test, NullInputFailsWithAnEmptyText)
{
    Testing::LogRecorder capture;
    // Filled beforehand, so that an empty text afterwards proves the failing call wrote it.
    char text[SHA1::kHexSize] = "unchanged";
    EXPECT_FALSE(SHA1::ComputeHex(1, nullptr, text));
    EXPECT_STREQ(text, "");
    std::strcpy(text, "unchanged");
    EXPECT_FALSE(SHA1::ComputeHMACHex(1, nullptr, 3, "key", text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(SHA1::ComputeHMACHex(3, "abc", 5, nullptr, text));
    EXPECT_EQ(Testing::LogRecorder::Warnings().size(), 3u);
    // Null is an error only with a nonzero count: here both counts are 0 and the call gives the
    // HMAC of an empty message under an empty key.
    EXPECT_TRUE(SHA1::ComputeHMACHex(0, nullptr, 0, nullptr, text));
    EXPECT_EQ(std::string(text), Testing::ReferenceHMACSHA1("", 0, "", 0));
}
}
}
