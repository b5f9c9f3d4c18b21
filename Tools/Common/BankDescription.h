#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <string>

namespace Quorin::Tools
{
// The entries of a bank file (an animation bank's clips, a sound bank's sounds: resources by small
// index), as the writer takes them, in any version from 0 to 2; versions 0 and 1 store no index, and the
// reader numbers the entries in file order.
struct BankDescription
{
    static constexpr uint8 kNewestVersion = 2;
    // The first version that stores each entry's index.
    static constexpr uint8 kVersionEntryIndex = 2;

    struct Entry
    {
        uint32 iIndex = 0;
        EngineCore::String sName;
    };

    EngineCore::String sTag = "RwX";
    uint8 iVersion = kNewestVersion;
    EngineCore::Array<Entry> aEntries;

    void AddEntry(uint32 index, const char* name)
    {
        Entry entry;
        entry.iIndex = index;
        entry.sName = name;
        aEntries.Add(entry);
    }

    // A tool's option: "--version N" (0 to the newest), "--tag TAG", or the entry option given (such as
    // "--clip") with "INDEX:NAME" (an index not given before, a name inside its folder). False for
    // anything else or a value the reader would not take as meant, refused with the reason.
    bool ApplyOption(const char* entryOption, const std::string& option, const std::string& value);
    // False, with the reason in `reason`, when the options together make a file read otherwise than
    // meant: versions before 2 store no index, and the reader numbers the entries 0, 1, 2...
    bool Check(std::string& reason) const;

    // A file's tag as the tools take it: "RwX", "RwI" or "RwP"; refused with the words it takes.
    static bool ParseTag(const std::string& text, EngineCore::String& tag);
};
}
