#include "EngineCore/LowLevel/Foundation/Log.h"

#include "EngineCore/LowLevel/Foundation/LogLimits.h"
#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"
#include "EngineCore/LowLevel/Foundation/LogRepeats.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace Quorin::EngineCore
{
namespace
{
enum Level
{
    kLevelMessage,
    kLevelWarning,
    kLevelError,
    kLevelCount
};

constexpr const char* kLineFormats[kLevelCount] = {
    "[%#.2d/%#.2d %#.2d:%#.2d:%#.2d] ... %s\n",
    "[%#.2d/%#.2d %#.2d:%#.2d:%#.2d] !!! %s\n",
    "[%#.2d/%#.2d %#.2d:%#.2d:%#.2d] XXX %s\n",
};

std::atomic<uint8> gMuteCounters[kLevelCount];
std::atomic<uint8> gEnabled{1};
std::atomic<std::FILE*> gLogFile{nullptr};
// File lines held, when asked, until a log file is set; kept in place (the allocator may not be up
// yet), a line past the room dropped.
constexpr size_t kHeldLinesSize = 4096;
char gHeldLines[kHeldLinesSize];
size_t gHeldLength = 0;
std::atomic<bool> gHolding{false};
std::mutex gHeldMutex;

// False when the line was not held: no holding was asked for, or a file was set meanwhile.
bool HoldLine(const char* line, size_t length)
{
    const std::lock_guard<std::mutex> lock(gHeldMutex);
    if (!gHolding.load(std::memory_order_relaxed))
        return false;
    if (length < kHeldLinesSize - gHeldLength)
    {
        std::memcpy(gHeldLines + gHeldLength, line, length);
        gHeldLength += length;
    }
    return true;
}
std::atomic<Log::Callback> gCallbacks[kLevelCount];
// One byte beyond the 64 a name may fill, so every entry reads as a terminated text.
char gCategoryNames[Log::kCategoryCount][Log::kCategoryNameSize + 1];

bool IsSilent(Level level, const char* text)
{
    return gMuteCounters[level].load(std::memory_order_relaxed) != 0 || !(gEnabled.load(std::memory_order_relaxed) & 1) ||
           !text || !*text;
}

// Past its bound nothing more reaches the file. The lock also keeps the lines of two threads whole.
std::mutex gFileMutex;
LogOutputBound gFileBound(LogLimits::kMaxFileBytes);

// The file's line for `text`, its size returned: a text too long for the line keeps its start (whole
// characters) and says it was cut, and the line ends with its break whatever its length.
size_t FormatLine(char* line, size_t room, Level level, const std::tm& local, const char* text)
{
    const int length = std::snprintf(line, room, kLineFormats[level], local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                     local.tm_sec, text);
    if (length < 0)
        return 0;
    if (size_t(length) < room)
        return size_t(length);
    const size_t end = LogLimits::CutLength(line, room - sizeof LogLimits::kCutMark);
    std::memcpy(line + end, LogLimits::kCutMark, sizeof LogLimits::kCutMark);
    return end + sizeof LogLimits::kCutMark - 1;
}

// The log file's path when it turns over at its bound (empty: it stops there), and the name the full
// file is kept under: the path with ".1".
char gFilePath[4096];
char gPreviousFilePath[sizeof gFilePath + 2];

void WriteNote(std::FILE* file, const std::tm& local, const char* text)
{
    char note[LogOutputBound::kFullNoteRoom];
    std::fwrite(note, 1, FormatLine(note, sizeof note, kLevelWarning, local, text), file);
}

// The full file is kept under the previous name (replacing the one kept before) and a new file takes its
// place under the same stream, the owner's. False, with the file as it was, when that cannot be done.
bool TurnOver(std::FILE* file, const std::tm& local)
{
    const int descriptor = gFilePath[0] ? ::fileno(file) : -1;
    if (descriptor < 0 || std::fflush(file) != 0 || std::rename(gFilePath, gPreviousFilePath) != 0)
        return false;
    // A link planted at the name meanwhile is not followed.
    const int fresh = ::open(gFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fresh < 0)
    {
        std::rename(gPreviousFilePath, gFilePath);
        return false;
    }
    const char* slash = std::strrchr(gFilePath, '/');
    char text[LogOutputBound::kFullNoteRoom];
    std::snprintf(text, sizeof text, "Log file size limit reached (%llu bytes): the log goes on in a new %.64s, this one is kept as %.64s.1",
                  static_cast<unsigned long long>(LogLimits::kMaxFileBytes), slash ? slash + 1 : gFilePath, slash ? slash + 1 : gFilePath);
    WriteNote(file, local, text);
    std::fflush(file);
    const bool moved = ::dup3(fresh, descriptor, O_CLOEXEC) == descriptor;
    ::close(fresh);
    if (moved)
        gFileBound.Restart(0);
    return moved;
}

void WriteToFile(std::FILE* file, const char* line, size_t size, const std::tm& local)
{
    const std::lock_guard<std::mutex> lock(gFileMutex);
    LogOutputBound::Verdict verdict = gFileBound.Take(size);
    if (verdict == LogOutputBound::kWriteFullNote && TurnOver(file, local))
        verdict = gFileBound.Take(size);
    switch (verdict)
    {
    // The file's bound has no period: it turns over instead.
    case LogOutputBound::kWriteAfterDrops:
    case LogOutputBound::kWrite:
        std::fwrite(line, 1, size, file);
        break;
    case LogOutputBound::kWriteFullNote:
    {
        char text[LogOutputBound::kFullNoteRoom];
        std::snprintf(text, sizeof text, "Log file size limit reached (%llu bytes), later lines are not written to it",
                      static_cast<unsigned long long>(LogLimits::kMaxFileBytes));
        WriteNote(file, local, text);
        break;
    }
    case LogOutputBound::kDrop:
        return;
    }
    std::fflush(file);
}

// The file's line, or a line held for the file to come.
void WriteLine(Level level, const char* text)
{
    std::FILE* file = gLogFile.load(std::memory_order_acquire);
    if (!file && !gHolding.load(std::memory_order_acquire))
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    thread_local char line[LogLimits::kMaxLineBytes];
    const size_t size = FormatLine(line, sizeof line, level, local, text);
    // A file set meanwhile takes the line itself.
    if (!file && (HoldLine(line, size) || !(file = gLogFile.load(std::memory_order_acquire))))
        return;
    WriteToFile(file, line, size, local);
}

// Bursts of one line reach the file once, then their count; the host gets every line.
LogRepeats gFileRepeats;

void WriteBurstCount(const LogRepeats::Burst& burst)
{
    if (!burst.iRepeats)
        return;
    char text[LogRepeats::kCountTextSize];
    LogRepeats::FormatCount(burst, text);
    WriteLine(Level(burst.iLevel), text);
}

void Write(Level level, uint32 category, const char* text)
{
    if (IsSilent(level, text))
        return;
    if (Log::Callback callback = gCallbacks[level].load(std::memory_order_acquire))
        callback(category, text);
    if (!gLogFile.load(std::memory_order_acquire) && !gHolding.load(std::memory_order_acquire))
        return;
    LogRepeats::Burst ended;
    if (gFileRepeats.Count(level, category, text, ended))
        return;
    WriteBurstCount(ended);
    WriteLine(level, text);
}

void WriteFormatted(Level level, uint32 category, const char* format, std::va_list arguments)
{
    if (IsSilent(level, format))
        return;
    // One buffer per thread: texts of two threads never mix.
    thread_local char buffer[Log::kFormatBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    Write(level, category, buffer);
}
}

void LogLimits::EndRepeats() { WriteBurstCount(gFileRepeats.End()); }

size_t LogLimits::CutLength(const char* text, size_t room)
{
    size_t end = room;
    while (end && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

void Log::Message(uint32 category, const char* text) { Write(kLevelMessage, category, text); }
void Log::Warning(uint32 category, const char* text) { Write(kLevelWarning, category, text); }
void Log::Error(uint32 category, const char* text) { Write(kLevelError, category, text); }

void Log::MessageHeading(uint32 category, const char* rule, const char* title)
{
    Message(category, rule);
    Message(category, title);
    Message(category, rule);
}

#define QUORIN_LOG_FORMATTED(Name, level)                                                                              \
    void Log::Name(uint32 category, const char* format, ...)                                                           \
    {                                                                                                                  \
        std::va_list arguments;                                                                                        \
        va_start(arguments, format);                                                                                   \
        WriteFormatted(level, category, format, arguments);                                                            \
        va_end(arguments);                                                                                             \
    }
QUORIN_LOG_FORMATTED(MessageF, kLevelMessage)
QUORIN_LOG_FORMATTED(WarningF, kLevelWarning)
QUORIN_LOG_FORMATTED(ErrorF, kLevelError)
#undef QUORIN_LOG_FORMATTED

void Log::SetEnabled(bool enabled) { gEnabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }
bool Log::IsEnabled() { return gEnabled.load(std::memory_order_relaxed) & 1; }

void Log::MuteMessages() { gMuteCounters[kLevelMessage].fetch_add(1, std::memory_order_relaxed); }
void Log::MuteWarnings() { gMuteCounters[kLevelWarning].fetch_add(1, std::memory_order_relaxed); }
void Log::MuteErrors() { gMuteCounters[kLevelError].fetch_add(1, std::memory_order_relaxed); }
void Log::UnmuteMessages() { gMuteCounters[kLevelMessage].fetch_sub(1, std::memory_order_relaxed); }
void Log::UnmuteWarnings() { gMuteCounters[kLevelWarning].fetch_sub(1, std::memory_order_relaxed); }
void Log::UnmuteErrors() { gMuteCounters[kLevelError].fetch_sub(1, std::memory_order_relaxed); }

void Log::SetLogFile(std::FILE* file, const char* path)
{
    // The file that goes learns how its last burst ended.
    LogLimits::EndRepeats();
    const std::lock_guard<std::mutex> lock(gHeldMutex);
    {
        const std::lock_guard<std::mutex> fileLock(gFileMutex);
        const bool named = file && path && std::strlen(path) < sizeof gFilePath;
        std::snprintf(gFilePath, sizeof gFilePath, "%s", named ? path : "");
        std::snprintf(gPreviousFilePath, sizeof gPreviousFilePath, "%s.1", gFilePath);
        const long position = file ? std::ftell(file) : 0;
        uint64 bytes = position > 0 ? uint64(position) : 0;
        if (file && gHolding.load(std::memory_order_relaxed))
        {
            std::fwrite(gHeldLines, 1, gHeldLength, file);
            std::fflush(file);
            bytes += gHeldLength;
            gHeldLength = 0;
            gHolding.store(false, std::memory_order_release);
        }
        gFileBound.Restart(bytes);
    }
    gLogFile.store(file, std::memory_order_release);
}

void Log::HoldLinesUntilFileSet()
{
    const std::lock_guard<std::mutex> lock(gHeldMutex);
    gHolding.store(true, std::memory_order_release);
}
std::FILE* Log::GetLogFile() { return gLogFile.load(std::memory_order_acquire); }

void Log::SetMessageCallback(Callback callback) { gCallbacks[kLevelMessage].store(callback, std::memory_order_release); }
void Log::SetWarningCallback(Callback callback) { gCallbacks[kLevelWarning].store(callback, std::memory_order_release); }
void Log::SetErrorCallback(Callback callback) { gCallbacks[kLevelError].store(callback, std::memory_order_release); }

void Log::ClearCategories()
{
    std::memset(gCategoryNames, 0, sizeof gCategoryNames);
    RegisterCategory(LogCategory::kNone, "None");
}

void Log::RegisterCategory(uint32 category, const char* name)
{
    if (category >= kCategoryCount || !name || gCategoryNames[category][0])
        return;
    std::strncpy(gCategoryNames[category], name, kCategoryNameSize);
}

void Log::UnregisterCategories() { std::memset(gCategoryNames, 0, sizeof gCategoryNames); }

const char* Log::GetCategoryName(uint32 category) { return category < kCategoryCount ? gCategoryNames[category] : ""; }
}
