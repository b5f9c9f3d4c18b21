/*
 * Turns tool options into a bank description, checks that the chosen version can express it, and
 * writes it out. ApplyOption fills the description one option at a time, and WriteCheckedFile runs
 * Check just before the save, because a later version option or entry can still change the result.
 */
#include "Tools/Common/BankWriter.h"

#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"

#include <cstdio>

namespace Quorin::Tools
{
bool BankDescription::ParseTag(const std::string& text, EngineCore::String& tag)
{
    static constexpr ToolArguments::NamedValue kTags[] = {{"RwX", 0}, {"RwI", 1}, {"RwP", 2}};
    uint32 which = 0;
    // The comma expression assigns the tag only after a match and makes the result true. A failed
    // lookup leaves the tag alone and its refusal standing.
    return ToolArguments::FindNamed(kTags, text, which) && (tag = text.c_str(), true);
}

bool BankDescription::ApplyOption(const char* entryOption, const std::string& option, const std::string& value)
{
    if (option == "--tag")
        return ParseTag(value, sTag);
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), kNewestVersion);
    std::string index, name;
    uint32 number = 0;
    // No refusal is set here, and PrintRefusal reports an empty refusal as an unknown option
    // rather than a bad value.
    if (option != entryOption)
        return false;
    if (!ToolArguments::Split(value, ':', index, name) || !ToolArguments::ParseNumber(index, number) || !ToolArguments::CheckResourceName(name))
        return false;
    for (const Entry& entry : aEntries)
        if (entry.iIndex == number)
            return ToolArguments::Refuse("index %u is given already (to '%s')", number, entry.sName.GetBuffer());
    AddEntry(number, name.c_str());
    return true;
}

bool BankDescription::Check(std::string& reason) const
{
    // With version 1 and entries indexed 0 and 2, the second sits at position 1 and fails. From
    // version 2 on the loop body never runs.
    for (uint32 i = 0; iVersion < kVersionEntryIndex && i < aEntries.GetCount(); ++i)
        if (aEntries[i].iIndex != i)
        {
            reason = "version " + std::to_string(iVersion) + " stores no index: its reader gives '" + aEntries[i].sName.GetBuffer() + "' index " +
                     std::to_string(i) + ", not " + std::to_string(aEntries[i].iIndex) + " (list the entries from 0 in order, or use version 2)";
            return false;
        }
    return true;
}

void BankWriter::Write(const BankDescription& bank, EngineCore::File& file)
{
    file << bank.sTag << bank.iVersion << bank.aEntries.GetCount();
    for (const BankDescription::Entry& entry : bank.aEntries)
    {
        if (bank.iVersion >= BankDescription::kVersionEntryIndex)
            file << entry.iIndex;
        file << entry.sName;
    }
}

bool BankWriter::WriteToBuffer(const BankDescription& bank, EngineCore::Buffer& bytes) { return WriterOutput::ToBuffer(&Write, bank, bytes); }

bool BankWriter::WriteToFile(const BankDescription& bank, const char* path, const char* kind) { return WriterOutput::ToFile(&Write, bank, path, kind); }

bool BankWriter::WriteCheckedFile(const BankDescription& bank, const char* path, const char* tool, const char* kind)
{
    std::string reason;
    if (!bank.Check(reason))
        return std::fprintf(stderr, "%s: %s\n", tool, reason.c_str()), false;
    return WriteToFile(bank, path, kind);
}
}
