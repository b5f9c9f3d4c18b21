/*
 * Checks that a cache file's name is the CRC-32 of the URI's first half, then that of its second
 * half, each as eight hexadecimal digits, then a closing 1.
 */
#include "ClientCore/Cache/MakeCacheFileName.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace Quorin::ClientCore
{
namespace
{
// zlib's CRC-32 of the bytes, as the reference.
std::string Hex(const std::string& bytes)
{
    // Eight digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%.8lx", crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    return text;
}

TEST(MakeCacheFileName, TwoHalvesOfTheURIGiveSeventeenCharacters)
{
    EXPECT_STREQ(MakeCacheFileName("").GetBuffer(), "00000000000000001");
    // One character is the exception to the odd-length rule below: it counts as the first half,
    // and the empty second half gives eight zeros.
    EXPECT_EQ(std::string(MakeCacheFileName("a").GetBuffer()), Hex("a") + "000000001");
    // An odd length puts the extra character in the second half.
    const struct
    {
        const char* pURI;
        const char* pFirst;
        const char* pSecond;
    } cases[] = {{"ab", "a", "b"},
                 {"abc", "a", "bc"},
                 {"http://host/QelMain.kpk", "http://host", "/QelMain.kpk"},
                 {"file:///a/QelMain.kpk", "file:///a/", "QelMain.kpk"}};
    for (const auto& c : cases)
    {
        const std::string name = MakeCacheFileName(c.pURI).GetBuffer();
        EXPECT_EQ(name, Hex(c.pFirst) + Hex(c.pSecond) + "1") << c.pURI;
        EXPECT_EQ(name.size(), 17u);
    }
}
}
}
