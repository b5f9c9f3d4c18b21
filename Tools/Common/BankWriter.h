#pragma once

#include "Tools/Common/BankDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes bank files, animation banks ("anb") and sound banks ("snb") alike, of any version from 0 to 2.
class BankWriter
{
public:
    static void Write(const BankDescription& bank, EngineCore::File& file);
    static bool WriteToBuffer(const BankDescription& bank, EngineCore::Buffer& bytes);
    // `kind` names the file in the log line of a failure.
    static bool WriteToFile(const BankDescription& bank, const char* path, const char* kind);
    // The tools' save: nothing is written, and a line naming `tool` says why, when the bank fails its
    // check.
    static bool WriteCheckedFile(const BankDescription& bank, const char* path, const char* tool, const char* kind);
};
}
