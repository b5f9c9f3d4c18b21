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

    // A tool's option: "--version N", "--tag TAG", or the entry option given (such as "--clip") with
    // "INDEX:NAME". False for anything else or a value that does not read.
    bool ApplyOption(const char* entryOption, const std::string& option, const std::string& value);
};
}
