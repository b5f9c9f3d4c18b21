/*
 * Checks the text a LogName shows for names below, at and beyond its limit. Each name goes in both
 * as a String and as a pointer with a length, and both ways must give the same text.
 */
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
// Names up to the limit show whole; one more character and the name shows cut, with its length.
TEST(LogName, ShowsShortNamesWholeAndLongOnesCutWithTheirLength)
{
    constexpr uint32 kShown = LogName::kMaxShown;
    const std::string atLimit(kShown, 'a');
    // The expected text spells out 257, so this row holds only while kMaxShown is 256.
    const std::string pastLimit(kShown + 1, 'b');
    const std::string huge(100000, 'c');
    const struct
    {
        std::string sName;
        std::string sShown;
    } cases[] = {
        {"", ""},
        {"clip.ogg", "clip.ogg"},
        {atLimit, atLimit},
        {pastLimit, std::string(kShown, 'b') + "... (257 characters)"},
        {huge, std::string(kShown, 'c') + "... (100000 characters)"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sName.size());
        EXPECT_EQ(std::string(LogName(String(item.sName.c_str())).GetBuffer()), item.sShown);
        EXPECT_EQ(std::string(LogName(item.sName.data(), uint32(item.sName.size())).GetBuffer()), item.sShown);
    }
    // A null pointer gives an empty text even when the length says 12.
    EXPECT_STREQ(LogName(nullptr, 12).GetBuffer(), "");
}
}
}
