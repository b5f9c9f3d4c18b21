#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::Tools
{
// Where the project's file writers put what their `Write` makes: a buffer (tests, fuzz seeds) or the
// disk.
class WriterOutput
{
public:
    template <typename Description>
    static bool ToBuffer(void (*write)(const Description&, EngineCore::File&), const Description& description, EngineCore::Buffer& bytes)
    {
        EngineCore::File file;
        file.OpenInMemory(true);
        write(description, file);
        bytes = file.GetBuffer();
        const bool copied = bytes.GetDataSize() == file.GetDataSize();
        file.Close();
        return copied;
    }

    // False, with a log line naming the `kind` of file, when the file cannot be written. A large file
    // whose size is known takes it as `sizeHint`, so that its bytes are held once.
    template <typename Description>
    static bool ToFile(void (*write)(const Description&, EngineCore::File&), const Description& description, const char* path, const char* kind,
                       uint32 sizeHint = 0)
    {
        EngineCore::File file;
        if (!file.OpenForSave(path, true, sizeHint))
        {
            EngineCore::Log::WarningF(EngineCore::LogCategory::kLoadSave, "Cannot create %s file '%s'", kind, path);
            return false;
        }
        write(description, file);
        // Close puts the bytes on disk, and says so when it could not.
        return file.Close();
    }

    // `size` bytes to the file at `path` through the engine's save (a new file renamed over the old);
    // false, with a log line naming the `kind` of file and why, when it was not written whole.
    static bool BytesToFile(const void* data, uint64 size, const char* path, const char* kind);
};
}
