#pragma once

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// The entries of a bank file, as the writer takes them, in any version from 0 to 2.
struct AnimBankDescription
{
    struct Entry
    {
        // Versions 0 and 1 store no index: the reader numbers the entries in file order.
        uint32 iIndex = 0;
        EngineCore::String sClipName;
    };

    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::AnimBank::kVersion;
    EngineCore::Array<Entry> aEntries;

    void AddEntry(uint32 index, const char* clipName)
    {
        Entry entry;
        entry.iIndex = index;
        entry.sClipName = clipName;
        aEntries.Add(entry);
    }
};
}
