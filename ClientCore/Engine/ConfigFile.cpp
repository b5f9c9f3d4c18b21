/*
 * Holds a small table of text pairs in memory and moves it between that table and a line-based
 * file. Read empties the table and feeds lines to AddLine, which splits and trims them; the
 * setters and getters look entries up through Find and touch memory only, so a change reaches the
 * disk when a caller runs Write. Numbers are kept as text and parsed again at each GetInt.
 * Duplicate keys from a file all stay in the table, and the first one answers.
 */
#include "ClientCore/Engine/ConfigFile.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Drops blanks at both ends, which also removes the carriage return of a "\r\n" line. Text made of
// blanks alone comes out empty, as the two pointers meet.
String Trimmed(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    String text;
    text.AddData(uint32(end - begin), begin);
    return text;
}
}

ConfigFile::ConfigFile(int32 load, const String& path)
{
    if (!path.IsEmpty())
        sPath = path;
    else if (!System::GetSettingsFolder().IsEmpty())
    {
        // The file name is joined on as it is, so the folder's text has to end in a separator.
        sPath = System::GetSettingsFolder();
        sPath += "QelClient.cfg";
    }
    if (load == 1)
        Read();
}

int32 ConfigFile::ToInt(const String& text)
{
    const char* c = text.GetBuffer();
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    int64 value = 0;
    // Digits stop counting once the value passes 2147483648, which keeps it far below the 64-bit
    // limit: "99999999999" halts at 9999999999 and is clamped to 2147483647, while "-2147483648"
    // comes through exactly.
    for (; *c >= '0' && *c <= '9'; ++c)
        if (value <= int64(INT_MAX) + 1)
            value = value * 10 + (*c - '0');
    if (negative)
        value = -value;
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : int32(value));
}

int32 ConfigFile::Find(const String& key) const
{
    for (int32 i = 0; i < iEntryCount; ++i)
        if (aEntries[i].sKey == key)
            return i;
    return -1;
}

bool ConfigFile::AddLine(const String& line)
{
    const char* begin = line.GetBuffer();
    const char* end = begin + line.GetCharCount();
    // Only the first "=" splits: "url=a?b=c" gives the key "url" and the value "a?b=c".
    const char* equal = static_cast<const char*>(std::memchr(begin, '=', size_t(end - begin)));
    // Section lines and lines without "=" answer true, because false makes Read stop. With this
    // test ahead of the full-table test, such lines after the 64th entry raise no warning.
    if (*begin == '[' || !equal)
        return true;
    if (iEntryCount == kMaxEntryCount)
        return false;
    aEntries[iEntryCount].sKey = Trimmed(begin, equal);
    aEntries[iEntryCount].sValue = Trimmed(equal + 1, end);
    ++iEntryCount;
    return true;
}

int32 ConfigFile::Read()
{
    Buffer bytes;
    if (sPath.IsEmpty() || !bytes.LoadFromFile(sPath.GetBuffer()))
        return 0;
    // Cleared only once the load has succeeded, so a failed read keeps the entries already held
    // although it answers 0.
    iEntryCount = 0;
    const char* data = reinterpret_cast<const char*>(bytes.GetData());
    const uint32 size = bytes.GetDataSize();
    uint32 start = 0;
    for (uint32 i = 0; i < size; ++i)
    {
        // A line break that would end an empty line belongs to the next line (trimmed away there).
        if (data[i] != '\n' || i == start)
            continue;
        const uint32 length = i - start;
        const char* line = data + start;
        start = i + 1;
        if (std::memchr(line, 0, length))
        {
            Log::WarningF(LogCategory::kLoadSave, "Configuration file '%s': line with a zero byte skipped", sPath.GetBuffer());
            continue;
        }
        String text;
        text.AddData(length, line);
        if (!AddLine(text))
        {
            Log::WarningF(LogCategory::kLoadSave, "Configuration file '%s': more than %d entries, the rest is ignored", sPath.GetBuffer(), kMaxEntryCount);
            break;
        }
    }
    return iEntryCount;
}

int32 ConfigFile::Write()
{
    if (sPath.IsEmpty())
        return 0;
    Buffer bytes;
    for (int32 i = 0; i < iEntryCount; ++i)
    {
        const String& key = aEntries[i].sKey;
        const String& value = aEntries[i].sValue;
        // A blank keeps a key read from " [key=..." from being taken for a section line.
        const bool sectionLike = !key.IsEmpty() && key[0] == '[';
        if ((sectionLike && !bytes.AddData(1, " ")) || !bytes.AddData(key.GetCharCount(), key.GetBuffer()) || !bytes.AddData(1, "=") ||
            !bytes.AddData(value.GetCharCount(), value.GetBuffer()) || !bytes.AddData(1, "\n"))
            return 0;
    }
    const uint32 slash = sPath.FindLastOf("/\\");
    // A bare file name has no folder to create, and a separator at index 0 is the root itself.
    // "cfg/a.cfg" has its last separator at 3, which gives the folder "cfg".
    if (slash != kNotFound && slash > 0)
    {
        String folder;
        folder.AddData(slash, sPath.GetBuffer());
        FileUtils::CreateDirectory(folder);
    }
    if (!bytes.SaveToFile(sPath.GetBuffer()))
    {
        Log::WarningF(LogCategory::kLoadSave, "Configuration file '%s' could not be written (%s)", sPath.GetBuffer(), std::strerror(errno));
        return 0;
    }
    return iEntryCount;
}

bool ConfigFile::SetString(const String& key, const String& value)
{
    // A key "a=b" with the value "c" would come back as "a" and "b=c". A value may hold "=", since
    // only the first one on a line splits.
    if (key.FindFirstOf("=\n") != kNotFound || value.FindFirst("\n") != kNotFound)
    {
        Log::WarningF(LogCategory::kLoadSave, "Configuration entry '%s' refused: its text would not read back", key.GetBuffer());
        return false;
    }
    int32 index = Find(key);
    if (index < 0)
    {
        if (iEntryCount == kMaxEntryCount)
            return false;
        index = iEntryCount++;
        aEntries[index].sKey = key;
    }
    aEntries[index].sValue = value;
    return true;
}

bool ConfigFile::SetInt(const String& key, int32 value)
{
    String text;
    text.Format("%i", value);
    return SetString(key, text);
}

bool ConfigFile::GetString(const String& key, String& out) const
{
    const int32 index = Find(key);
    if (index < 0)
        return false;
    out = aEntries[index].sValue;
    return true;
}

bool ConfigFile::GetInt(const String& key, int32& out) const
{
    const int32 index = Find(key);
    if (index < 0)
        return false;
    // An entry without digits gives 0 and still answers true: the result tells that the key
    // exists, not that its value is a number.
    out = ToInt(aEntries[index].sValue);
    return true;
}
}
