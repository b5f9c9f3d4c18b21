/*
 * Serialises an animation bank description as its tag, version and entry count, followed by the
 * entries in array order. The buffer and file variants pass the same routine to WriterOutput.
 */
#include "Tools/Animation/AnimBankWriter.h"

#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
namespace
{
constexpr uint8 kVersionClipIndex = 2;
}

void AnimBankWriter::Write(const AnimBankDescription& bank, EngineCore::File& file)
{
    file << bank.sTag << bank.iVersion << bank.aEntries.GetCount();
    for (const AnimBankDescription::Entry& entry : bank.aEntries)
    {
        // At version 1 an entry is its name alone; at version 2 the index goes before the name.
        if (bank.iVersion >= kVersionClipIndex)
            file << entry.iIndex;
        file << entry.sClipName;
    }
}

bool AnimBankWriter::WriteToBuffer(const AnimBankDescription& bank, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, bank, bytes);
}

bool AnimBankWriter::WriteToFile(const AnimBankDescription& bank, const char* path) { return WriterOutput::ToFile(&Write, bank, path, "animation bank"); }
}
