#pragma once

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <mutex>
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

// Collects every log line while it lives, and the warnings' texts apart. One at a time. The engine logs
// from any thread (a transfer's worker, a sound's): while another thread may log, read the lines with
// `CountBeginningWith`, `Snapshot` or `Take`, which hold the recorder's lock.
class LogRecorder
{
public:
    LogRecorder()
    {
        Clear();
        Log::SetMessageCallback([](uint32 category, const char* text) { Record('M', category, text); });
        Log::SetWarningCallback([](uint32 category, const char* text) { Record('W', category, text); });
        Log::SetErrorCallback([](uint32 category, const char* text) { Record('E', category, text); });
    }
    ~LogRecorder()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The lines themselves, when no other thread may log.
    static std::vector<LogLine>& Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }
    // A copy of the lines so far.
    static std::vector<LogLine> Snapshot()
    {
        const std::lock_guard lock(Guard());
        return Lines();
    }
    static const std::vector<std::string>& Warnings() { return WarningTexts(); }
    static void Clear()
    {
        const std::lock_guard lock(Guard());
        Lines().clear();
        WarningTexts().clear();
    }
    static size_t CountBeginningWith(const std::string& prefix)
    {
        const std::lock_guard lock(Guard());
        size_t count = 0;
        for (const LogLine& line : Lines())
            count += line.sText.rfind(prefix, 0) == 0;
        return count;
    }
    // The lines so far, then none.
    static std::vector<LogLine> Take()
    {
        const std::lock_guard lock(Guard());
        std::vector<LogLine> lines;
        lines.swap(Lines());
        WarningTexts().clear();
        return lines;
    }

private:
    static void Record(char level, uint32 category, const char* text)
    {
        const std::lock_guard lock(Guard());
        Lines().push_back({level, category, text});
        if (level == 'W')
            WarningTexts().emplace_back(text);
    }
    static std::mutex& Guard()
    {
        static std::mutex guard;
        return guard;
    }
    static std::vector<std::string>& WarningTexts()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
};
}
