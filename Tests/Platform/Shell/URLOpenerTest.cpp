/*
 * Checks which URLs are accepted and how they are escaped, then what the launched program really
 * receives. The first test calls the escaping alone, over a table of inputs. The second goes
 * through the whole opening path, with a small shell script in a temporary folder standing in for
 * the opener and writing down its arguments. The chosen program is static state, so that test
 * resets it at its end.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Platform/Shell/URLOpener.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Quorin::Platform
{
namespace
{
TEST(URLOpener, OnlyWebAndMailURLsEscapedOutsidePrintableASCII)
{
    struct Case
    {
        const char* pURL;
        bool bOpened;
        const char* pEscaped;
    };
    // Escaping works byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9, a newline %0A and a
    // space %20. The scheme matches in either case and keeps its spelling.
    const Case cases[] = {
        {"https://example.org/a?b=c&d=e", true, "https://example.org/a?b=c&d=e"},
        {"HTTP://example.org/x y", true, "HTTP://example.org/x%20y"},
        {"mailto:q@example.org", true, "mailto:q@example.org"},
        {"http://example.org/caf\xC3\xA9\n", true, "http://example.org/caf%C3%A9%0A"},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", false, ""},
        {"; rm -rf ~", false, ""},
        {"", false, ""},
    };
    for (const Case& test : cases)
    {
        // Starts non-empty so that a refused URL is seen to clear the output, not just leave it
        // alone.
        EngineCore::String escaped("left over");
        EXPECT_EQ(URLOpener::Escape(test.pURL, escaped), test.bOpened) << test.pURL;
        EXPECT_STREQ(escaped.GetBuffer(), test.pEscaped) << test.pURL;
    }
    EngineCore::String escaped;
    EXPECT_FALSE(URLOpener::Escape(nullptr, escaped));
}

// The opener gets the URL as its one argument: what a shell would run stays text.
TEST(URLOpener, TheURLReachesTheOpenerAsOneArgumentAndNoShellRunsIt)
{
    Testing::TempFolder folder;
    const std::string record = folder / "arguments";
    const std::string marker = folder / "ran";
    // The script writes the argument count first, then each argument on its own line.
    const std::string opener = folder.Write("opener", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    URLOpener::SetProgram(opener.c_str());
    // Three forms a shell would act on: $(...), backticks and a semicolon. Any of them running
    // would create the marker file.
    const std::string url = "http://example.org/?q=$(touch " + marker + ")`touch " + marker + "`;touch " + marker;
    EXPECT_TRUE(URLOpener::Open(url.c_str()));
    // Read as soon as Open returns, so the test relies on the opener having finished by then.
    std::ifstream recorded(record);
    std::stringstream content;
    content << recorded.rdbuf();
    EngineCore::String escaped;
    ASSERT_TRUE(URLOpener::Escape(url.c_str(), escaped));
    EXPECT_EQ(content.str(), "1\n" + std::string(escaped.GetBuffer()) + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A refused scheme never starts the opener.
    std::filesystem::remove(record);
    // With the earlier record removed, a new one could only come from another start of the opener.
    EngineCore::Testing::LogRecorder log;
    EXPECT_FALSE(URLOpener::Open("file:///etc/passwd"));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("OpenURL: refused"), 1u);

    // An acceptable URL still gives false when the program cannot be started.
    URLOpener::SetProgram((folder / "missing-opener").c_str());
    EXPECT_FALSE(URLOpener::Open("https://example.org"));
    URLOpener::SetProgram(nullptr);
}
}
}
