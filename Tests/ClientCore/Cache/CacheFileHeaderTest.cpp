/*
 * Checks the cache file header in both directions: the bytes Build makes are measured and parsed
 * back, then altered or cut and expected to fail. Built and Parses carry the bytes in a
 * std::string, so a test can overwrite a single offset. The last tests cover the content length's
 * text and the SEC2 and SEC3 prefixes, which IsSecured judges from the bytes read and the file's
 * size.
 */
#include "ClientCore/Cache/CacheFileHeader.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;

std::string Built(const char* key, const char* modified, const char* etag, const char* length)
{
    CacheFileHeader header;
    header.sKey = key;
    header.sLastModified = modified;
    header.sETag = etag;
    header.sContentLength = length;
    header.iDay = 42;
    Buffer out;
    // ASSERT_TRUE would not compile here, as it returns without a value.
    EXPECT_TRUE(header.Build(out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetDataSize());
}

bool Parses(const std::string& bytes)
{
    CacheFileHeader header;
    return header.Parse(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
}

TEST(CacheFileHeader, ReadsBackWhatItWrites)
{
    const std::string bytes = Built("Notes.txt", " Mon", " \"e\"", " 11");
    // Ten bytes come before the first length, and four length bytes and the line feed make that
    // 15; the texts add 20, for 35 in all.
    ASSERT_EQ(bytes.size(), 15u + 9 + 4 + 4 + 3);
    CacheFileHeader header;
    ASSERT_TRUE(header.Parse(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size())));
    EXPECT_STREQ(header.sKey.GetBuffer(), "Notes.txt");
    EXPECT_STREQ(header.sLastModified.GetBuffer(), " Mon");
    EXPECT_STREQ(header.sETag.GetBuffer(), " \"e\"");
    EXPECT_EQ(header.iDay, 42u);
    EXPECT_EQ(header.iHeaderSize, bytes.size());
    EXPECT_TRUE(header.MatchesContentSize(11));
    EXPECT_FALSE(header.MatchesContentSize(10));
}

TEST(CacheFileHeader, RefusesMalformedHeaders)
{
    const std::string good = Built("k", "", "", "3");
    struct Case
    {
        const char* sName;
        std::string sBytes;
    };
    std::string noLineFeed = good;
    noLineFeed[good.size() - 1] = 'x';
    std::string tooLarge = good;
    tooLarge[8] = char(255);
    tooLarge[9] = 0;
    std::string tiny = good;
    tiny[8] = 5;
    tiny[9] = 0;
    std::string overrun = good;
    overrun[10] = char(200);
    std::string wrongMagic = good;
    wrongMagic[3] = '1';
    // The last counted text one byte longer: it would end on the line feed at H-1.
    std::string swallowsLineFeed = good;
    // The good header is 17 bytes: offset 14 holds the last text's length, 1, offset 15 its "3"
    // and offset 16 the line feed. A length of 2 covers offsets 15 and 16, so the final byte is
    // still a line feed and only the text's end gives the damage away.
    swallowsLineFeed[good.size() - 3] = 2;
    const Case cases[] = {
        {"line feed missing at H-1", noLineFeed},
        {"H of 255 or more", tooLarge},
        {"H below the fixed fields", tiny},
        {"a length overrunning H", overrun},
        {"the last text swallowing the line feed", swallowsLineFeed},
        {"not KXC2", wrongMagic},
        {"cut inside the header", good.substr(0, good.size() - 2)},
        {"empty", std::string()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Parses(c.sBytes)) << c.sName;
    EXPECT_TRUE(Parses(good));
}

TEST(CacheFileHeader, ContentLengthMustBeDecimal)
{
    CacheFileHeader header;
    // One leading space is accepted because the texts may keep it, as " 11" does above. The last
    // number exceeds 64 bits and has to be refused, not wrapped to some smaller size.
    const struct
    {
        const char* sText;
        bool bMatches;
    } cases[] = {{"12", true}, {" 12", true}, {"12 ", false}, {"1x", false}, {"", false}, {"99999999999999999999999", false}};
    for (const auto& c : cases)
    {
        header.sContentLength = c.sText;
        EXPECT_EQ(header.MatchesContentSize(12), c.bMatches) << c.sText;
    }
}

TEST(CacheFileHeader, StoredBuffersAreWrittenWithSEC2AndEarlierSEC3FilesStayReadable)
{
    Buffer out;
    ASSERT_TRUE(CacheFileHeader::AppendSecuredPrefix(out));
    ASSERT_EQ(out.GetDataSize(), CacheFileHeader::kSecuredSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 4), "SEC2");
    // The explicit size of 8 keeps the zero bytes, which would otherwise end the text; the length
    // is 5, low byte first.
    const std::string counted = std::string("SEC3\x05\0\0\0", 8);
    const struct
    {
        std::string sBytes;
        uint32 iRead;
        uint64 iFileSize;
        bool bSecured;
        uint16 iHeaderSize;
    } cases[] = {
        // "SEC2" holds whatever follows it, nothing included.
        {"SEC2", 4, 4, true, 4},
        {"SEC2state", 9, 9, true, 4},
        {"SEC2", 3, 4, false, 4},
        {"SEC1", 4, 9, false, 4},
        {"", 0, 0, false, 4},
        // "SEC3" holds exactly the length it names: cut short, grown, or read short, it does not.
        {counted, 8, 8 + 5, true, 8},
        {counted, 8, 8 + 4, false, 8},
        {counted, 8, 8 + 6, false, 8},
        {counted, 7, 8 + 5, false, 4},
    };
    for (const auto& c : cases)
    {
        // Starts at 0, so an expected 4 or 8 in a refused row shows that IsSecured sets the size
        // on failure too.
        uint16 headerSize = 0;
        EXPECT_EQ(CacheFileHeader::IsSecured(reinterpret_cast<const uint8*>(c.sBytes.data()), c.iRead, c.iFileSize, headerSize), c.bSecured)
            << c.sBytes << " " << c.iRead;
        EXPECT_EQ(headerSize, c.iHeaderSize) << c.sBytes << " " << c.iRead;
    }
}
}
}
