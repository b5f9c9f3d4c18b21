/*
 * Checks the Base64 encoder against fixed vectors, against OpenSSL and at its refusal limits. A
 * local helper runs the raw-buffer form and hands back a plain string, which then serves as the
 * reference for the form returning a String.
 */
#include "Tests/Support/DigestReference.h"
#include "Tests/Support/LogRecorder.h"

#include "EngineCore/LowLevel/Foundation/Base64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
std::string Encode(const void* bytes, size_t count)
{
    // The extra character is for the terminator. Filling with '?' means the check on the last
    // character passes only if the encoder wrote the zero itself.
    std::string text(Base64::GetEncodedLength(uint32(count)) + 1, '?');
    EXPECT_TRUE(Base64::EncodeTo(uint32(count), bytes, text.data(), text.size()));
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    return text;
}

TEST(Base64Test, Rfc4648Vectors)
{
    const struct
    {
        const char* pBytes;
        const char* pText;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(c.pBytes, std::strlen(c.pBytes)), c.pText) << '"' << c.pBytes << '"';
}

TEST(Base64Test, MatchesOpenSSLForEveryByteValueAndLength)
{
    // Counting down from 255 puts every byte value in the full run, and lengths 0 to 256 meet each
    // remainder modulo 3, so each padding form occurs.
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(255 - i);
    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        // Four characters for each started group of three, plus the zero OpenSSL appends: length 4
        // gives 4 * 2 + 1 = 9. The returned count leaves that zero out, so the resize drops it.
        std::string reference(4 * ((length + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), bytes.data(), int(length));
        reference.resize(size_t(written));
        ASSERT_EQ(Encode(bytes.data(), length), reference) << length;
    }
}

TEST(Base64Test, StringForm)
{
    const struct
    {
        uint32 iCount;
        const char* pText;
    } cases[] = {{0, ""}, {1, "AA=="}, {2, "AAE="}, {3, "AAEC"}};
    const uint8_t bytes[3] = {0, 1, 2};
    for (const auto& c : cases)
    {
        const String text = Base64::Encode(c.iCount, bytes);
        EXPECT_EQ(text, c.pText) << c.iCount;
        EXPECT_EQ(text.GetCharCount(), c.iCount ? 4u : 0u);
    }
    // Past the stack buffer the text is built in a heap block.
    const std::vector<uint8_t> large = Testing::RandomBytes(5000, 6);
    const String text = Base64::Encode(5000, large.data());
    EXPECT_EQ(text.GetCharCount(), Base64::GetEncodedLength(5000));
    EXPECT_EQ(text, Encode(large.data(), large.size()).c_str());

    Testing::LogRecorder capture;
    EXPECT_TRUE(Base64::Encode(3, nullptr).IsEmpty());
}

TEST(Base64Test, LengthsAndRefusals)
{
    EXPECT_EQ(Base64::GetEncodedLength(0), 0u);
    EXPECT_EQ(Base64::GetEncodedLength(1), 4u);
    EXPECT_EQ(Base64::GetEncodedLength(3), 4u);
    EXPECT_EQ(Base64::GetEncodedLength(4), 8u);
    // 0xFFFFFFFF bytes make 1431655765 groups, whose four characters each no longer fit in 32
    // bits.
    EXPECT_EQ(Base64::GetEncodedLength(0xFFFFFFFFu), 0x155555554ull);

    Testing::LogRecorder capture;
    char text[5] = "xxxx";
    // Three bytes need four characters and a terminator, so a room of 4 is one short and the text
    // stays untouched. A null source with enough room leaves an empty string instead.
    EXPECT_FALSE(Base64::EncodeTo(3, "abc", text, 4));
    EXPECT_STREQ(text, "xxxx");
    EXPECT_FALSE(Base64::EncodeTo(3, "abc", nullptr, 100));
    EXPECT_FALSE(Base64::EncodeTo(3, nullptr, text, 5));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Testing::LogRecorder::Warnings().size(), 3u);
    // With no bytes to encode a null source is fine, and room for the terminator is enough.
    EXPECT_TRUE(Base64::EncodeTo(0, nullptr, text, 1));
    EXPECT_STREQ(text, "");
}
}
}
