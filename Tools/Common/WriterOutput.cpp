/*
 * Saves a block of bytes to a path through the engine's FileSaver, and turns a failed save into a
 * logged warning and a false result.
 */
#include "Tools/Common/WriterOutput.h"

#include "EngineCore/LowLevel/Foundation/FileSaver.h"

#include <cerrno>
#include <cstring>

namespace Quorin::Tools
{
bool WriterOutput::BytesToFile(const void* data, uint64 size, const char* path, const char* kind)
{
    if (EngineCore::FileSaver::Save(path, data, size))
        return true;
    EngineCore::Log::WarningF(EngineCore::LogCategory::kLoadSave, "Cannot write %s file '%s': %s", kind, path, std::strerror(errno));
    return false;
}
}
