#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class AIModel;
class File;
class Script;
class String;

// Reads the body of an AI model file of any version, 1 to 10 (newer ones as 10), into a model:
// the old six-block layout up to version 4, the current four blocks from version 5. Records sit in
// sections, so a bad record is skipped; counts are checked against the bytes left before anything
// is allocated for them.
class AIModelFileReader
{
public:
    static constexpr uint8 kCurrentVersion = 10;

    AIModelFileReader(AIModel& model, File& file, uint8 version) : oModel(model), oFile(file), iVersion(version) {}

    void Read();

private:
    // The kinds of block, each with its record reader.
    enum Block : uint8
    {
        kVariables,
        kOldVariables,
        kFunctions,
        kBaseFunctions,
        kMetaFunctions,
        kStates,
        kBaseStates,
        kHandlers,
        kMetaHandlers
    };

    // The count, then one section per record.
    void ReadBlock(Block block);
    void ReadRecord(Block block);
    void ReadVariable();
    void ReadOldVariable();
    void ReadFunction(const char* format, bool droppedByte);
    void ReadState(const char* format);
    void ReadHandler(const char* format);
    // The script named by formatting the model's name and the member's; null when it does not load.
    Script* FetchScript(const char* format, const String& member, const char* suffix);
    void SkipStrings(uint32 count);

    AIModel& oModel;
    File& oFile;
    uint8 iVersion;
};
}
