#pragma once

#include "EngineCore/LowLevel/Core/Log.h"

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

// Collects every log line while it lives. One at a time.
class LogRecorder
{
public:
    LogRecorder()
    {
        Lines().clear();
        Log::SetMessageCallback([](uint32 category, const char* text) { Lines().push_back({'M', category, text}); });
        Log::SetWarningCallback([](uint32 category, const char* text) { Lines().push_back({'W', category, text}); });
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
        return lines;
    }
};
}
