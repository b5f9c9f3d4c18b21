#pragma once

#include "Tools/Animation/AnimBankDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes bank files ("anb") that `EngineCore::AnimBank` reads, of any version from 0 to 2.
class AnimBankWriter
{
public:
    static void Write(const AnimBankDescription& bank, EngineCore::File& file);
    static bool WriteToBuffer(const AnimBankDescription& bank, EngineCore::Buffer& bytes);
    static bool WriteToFile(const AnimBankDescription& bank, const char* path);
};
}
