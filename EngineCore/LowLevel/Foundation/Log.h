#pragma once

#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstdio>

namespace Quorin::EngineCore
{
// The process-wide log: three levels, each with a mute counter and a host callback, and a log file
// whose lines carry a time stamp. Safe to call from any thread.
class Log
{
public:
    using Callback = void (*)(uint32 category, const char* text);

    static constexpr uint32 kCategoryCount = 256;
    static constexpr uint32 kCategoryNameSize = 64;
    static constexpr uint32 kFormatBufferSize = 8192;

    static void Message(uint32 category, const char* text);
    static void Warning(uint32 category, const char* text);
    static void Error(uint32 category, const char* text);
    // The heading of a report: the title as a message between two rule lines.
    static void MessageHeading(uint32 category, const char* rule, const char* title);

    // Texts longer than 8191 characters are cut.
    static void MessageF(uint32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void WarningF(uint32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void ErrorF(uint32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static void SetEnabled(bool enabled);
    [[nodiscard]] static bool IsEnabled();

    static void MuteMessages();
    static void MuteWarnings();
    static void MuteErrors();
    static void UnmuteMessages();
    static void UnmuteWarnings();
    static void UnmuteErrors();

    // The log neither opens nor closes the file. With the file's `path`, a file that reaches its bound
    // turns over: it is kept as "<path>.1" (replacing the one kept before) and the stream goes on in a
    // new file at `path`; without one it stops at its bound.
    static void SetLogFile(std::FILE* file, const char* path = nullptr);
    [[nodiscard]] static std::FILE* GetLogFile();
    // Until the next file is set, lines are kept (up to 4 KB) and that file begins with them: the
    // lines of a start-up that comes before its log file can be opened.
    static void HoldLinesUntilFileSet();

    static void SetMessageCallback(Callback callback);
    static void SetWarningCallback(Callback callback);
    static void SetErrorCallback(Callback callback);

    static void ClearCategories();
    static void RegisterCategory(uint32 category, const char* name);
    static void UnregisterCategories();
    // The registered name (64 characters at most), "" when none.
    [[nodiscard]] static const char* GetCategoryName(uint32 category);
};
}
