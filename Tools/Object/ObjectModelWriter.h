#pragma once

#include "Tools/Object/ObjectModelDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes model files ("mdo") that `EngineCore::ObjectModel` reads, of any version.
class ObjectModelWriter
{
public:
    static void Write(const ObjectModelDescription& model, EngineCore::File& file);
    static bool WriteToBuffer(const ObjectModelDescription& model, EngineCore::Buffer& bytes);
    static bool WriteToFile(const ObjectModelDescription& model, const char* path);
};
}
