#pragma once

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <ostream>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// One line of the log as the tests read it.
struct LogLine
{
    char cLevel;  // 'M' message, 'W' warning, 'E' error
    uint32 iCategory;
    std::string sText;

    friend bool operator==(const LogLine&, const LogLine&) = default;
};

inline void PrintTo(const LogLine& line, std::ostream* out) { *out << line.cLevel << line.iCategory << " \"" << line.sText << '"'; }

// Collects every log line while it lives, and the warnings' texts apart. One at a time.
class LogRecorder
{
public:
    LogRecorder()
    {
        Clear();
        Log::SetMessageCallback([](uint32 category, const char* text) { Lines().push_back({'M', category, text}); });
        Log::SetWarningCallback([](uint32 category, const char* text) {
            Lines().push_back({'W', category, text});
            WarningTexts().emplace_back(text);
        });
        Log::SetErrorCallback([](uint32 category, const char* text) { Lines().push_back({'E', category, text}); });
    }
    ~LogRecorder()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    static std::vector<LogLine>& Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }
    static const std::vector<std::string>& Warnings() { return WarningTexts(); }
    static void Clear()
    {
        Lines().clear();
        WarningTexts().clear();
    }
    static size_t CountBeginningWith(const std::string& prefix)
    {
        size_t count = 0;
        for (const LogLine& line : Lines())
            count += line.sText.rfind(prefix, 0) == 0;
        return count;
    }
    // The lines so far, then none.
    static std::vector<LogLine> Take()
    {
        std::vector<LogLine> lines;
        lines.swap(Lines());
        WarningTexts().clear();
        return lines;
    }

private:
    static std::vector<std::string>& WarningTexts()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
};
}
