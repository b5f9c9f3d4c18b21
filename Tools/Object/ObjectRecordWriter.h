#pragma once

#include "Tools/Object/ObjectRecordDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes object records that `EngineCore::Object::LoadSection` reads, of any version.
class ObjectRecordWriter
{
public:
    // The record alone, at the file's position.
    static void Write(const ObjectRecordDescription& record, EngineCore::File& file);
    // The record inside a section of its own, as scene files, model files and groups hold it.
    static void WriteSection(const ObjectRecordDescription& record, EngineCore::File& file);
    static bool WriteToBuffer(const ObjectRecordDescription& record, EngineCore::Buffer& bytes);
};
}
