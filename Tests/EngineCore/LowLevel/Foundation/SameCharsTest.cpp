#include "EngineCore/LowLevel/Foundation/SameChars.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
// Every length the word loop and the tail loads split differently, each byte changed in turn, and
// texts that start at odd addresses.
TEST(SameCharsTest, EqualOnlyForTheSameCountAndBytes)
{
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (uint32 length = 0; length <= 20; ++length)
        for (uint32 offset = 0; offset < 3; ++offset)
        {
            const std::string text = source.substr(offset, length);
            String string;
            string.Assign(text.c_str(), length + 1);
            // Unaligned copy of the same bytes.
            const std::string padded = "#" + text;
            EXPECT_TRUE(HasSameChars(string, padded.c_str() + 1, length)) << length << " at " << offset;
            EXPECT_FALSE(HasSameChars(string, padded.c_str() + 1, length + 1)) << length;
            if (length)
            {
                EXPECT_FALSE(HasSameChars(string, padded.c_str() + 1, length - 1)) << length;
            }
            for (uint32 i = 0; i < length; ++i)
            {
                std::string changed = padded;
                changed[1 + i] = '!';
                EXPECT_FALSE(HasSameChars(string, changed.c_str() + 1, length)) << length << " changed at " << i;
            }
        }
}

TEST(SameCharsTest, EmptyStringMatchesOnlyNothing)
{
    const String empty;
    EXPECT_TRUE(HasSameChars(empty, "", 0));
    EXPECT_TRUE(HasSameChars(empty, "abc", 0));
    EXPECT_FALSE(HasSameChars(empty, "a", 1));
}
}
}
