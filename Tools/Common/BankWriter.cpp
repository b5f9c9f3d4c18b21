#include "Tools/Common/BankWriter.h"

#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
namespace
{
constexpr uint8 kVersionEntryIndex = 2;
}

bool BankDescription::ApplyOption(const char* entryOption, const std::string& option, const std::string& value)
{
    if (option == "--tag")
        return sTag = value.c_str(), true;
    // Versions past the newest are allowed: they make files that readers must cope with.
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion);
    std::string index, name;
    uint32 number = 0;
    if (option != entryOption || !ToolArguments::Split(value, ':', index, name) || !ToolArguments::ParseNumber(index, number))
        return false;
    AddEntry(number, name.c_str());
    return true;
}

void BankWriter::Write(const BankDescription& bank, EngineCore::File& file)
{
    file << bank.sTag << bank.iVersion << bank.aEntries.GetCount();
    for (const BankDescription::Entry& entry : bank.aEntries)
    {
        if (bank.iVersion >= kVersionEntryIndex)
            file << entry.iIndex;
        file << entry.sName;
    }
}

bool BankWriter::WriteToBuffer(const BankDescription& bank, EngineCore::Buffer& bytes) { return WriterOutput::ToBuffer(&Write, bank, bytes); }

bool BankWriter::WriteToFile(const BankDescription& bank, const char* path, const char* kind) { return WriterOutput::ToFile(&Write, bank, path, kind); }
}
