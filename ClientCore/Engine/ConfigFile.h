#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::ClientCore
{
// The client's configuration file: a flat list of at most 64 "key=value" lines, keys compared by
// their exact bytes. Destroying it does not write it.
class ConfigFile
{
public:
    static constexpr int32 kMaxEntryCount = 64;

    // An empty path means the player's settings folder followed by "QelClient.cfg" (empty without a
    // settings folder). With `load` 1 the file is read at once.
    ConfigFile(int32 load, const EngineCore::String& path);

    // The entry count; 0 when the path is empty or the file cannot be read. Lines past the 64th entry
    // are left out with a warning.
    int32 Read();
    // Every entry as "%s=%s\n", into a temporary file that then replaces the file, so that a failed
    // or interrupted write leaves the previous file whole. The entry count; 0 when the path is empty
    // or the file cannot be written.
    int32 Write();

    // Replace the first entry of the key or append one. False for a new key when 64 entries are used,
    // and for text that would not read back as one entry (a key holding "=" or a line break, a value
    // holding a line break). Blanks at either end are never kept.
    bool SetString(const EngineCore::String& key, const EngineCore::String& value);
    bool SetInt(const EngineCore::String& key, int32 value);
    // The first entry of the key; false, with `out` untouched, when there is none.
    [[nodiscard]] bool GetString(const EngineCore::String& key, EngineCore::String& out) const;
    // The value read as a decimal number, saturated to 32 bits.
    [[nodiscard]] bool GetInt(const EngineCore::String& key, int32& out) const;

    // atoi's reading (leading blanks, a sign, digits; no digits gives 0), saturated instead of
    // overflowing.
    static int32 ToInt(const EngineCore::String& text);

    [[nodiscard]] const EngineCore::String& GetPath() const { return sPath; }
    [[nodiscard]] int32 GetEntryCount() const { return iEntryCount; }
    [[nodiscard]] const EngineCore::String& GetKeyAt(int32 index) const { return aEntries[index].sKey; }
    [[nodiscard]] const EngineCore::String& GetValueAt(int32 index) const { return aEntries[index].sValue; }

private:
    struct Entry
    {
        EngineCore::String sKey;
        EngineCore::String sValue;
    };

    [[nodiscard]] int32 Find(const EngineCore::String& key) const;
    // Splits one line at its first "=" into a new entry; false when the table is full.
    bool AddLine(const EngineCore::String& line);

    EngineCore::String sPath;
    int32 iEntryCount = 0;
    Entry aEntries[kMaxEntryCount];
};
}
