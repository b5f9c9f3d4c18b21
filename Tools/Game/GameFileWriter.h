#pragma once

#include "Tools/Game/GameDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes game files (".gam") that `EngineCore::GameFileReader` reads, of any version from 1 to 18:
// the parts of the description that the version holds, in the file's order.
class GameFileWriter
{
public:
    // Into a file open for writing, in binary mode.
    static void Write(const GameDescription& game, EngineCore::File& file);
    static bool WriteToBuffer(const GameDescription& game, EngineCore::Buffer& bytes);
    // False, with a log line, when the file cannot be written.
    static bool WriteToFile(const GameDescription& game, const char* path);

private:
    static void WriteIdentity(const GameDescription& game, EngineCore::File& file, bool withText);
    static void WriteUserAIModels(const GameDescription& game, EngineCore::File& file);
    static void WriteReferences(const GameDescription& game, EngineCore::File& file);
    static void WriteEnvironment(const GameDescription& game, EngineCore::File& file);
    static void WriteShaders(const GameDescription& game, EngineCore::File& file);
    static void WriteStrings(const EngineCore::Array<EngineCore::String>& strings, EngineCore::File& file);
};
}
