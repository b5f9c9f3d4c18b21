#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cerrno>
#include <cstring>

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

    // False, with a log line naming the `kind` of file, the path and the system's reason, when the file
    // cannot be written. A large file whose size is known takes it as `sizeHint`, so that its bytes are
    // held once.
    template <typename Description>
    static bool ToFile(void (*write)(const Description&, EngineCore::File&), const Description& description, const char* path, const char* kind,
                       uint32 sizeHint = 0)
    {
        EngineCore::File file;
        file.OpenInMemory(true);
        if (sizeHint)
            file.Reserve(sizeHint);
        write(description, file);
        // Only a save that reached the disk is a written file.
        const bool written = BytesToFile(file.GetData(), file.GetDataSize(), path, kind);
        file.Close();
        return written;
    }

    // `size` bytes to the file at `path` through the engine's save (a new file renamed over the old);
    // false, with a log line naming the `kind` of file and why, when it was not written whole. Here in
    // the header, so that every writer library has it without linking the tools' own.
    static bool BytesToFile(const void* data, uint64 size, const char* path, const char* kind)
    {
        if (EngineCore::FileSaver::Save(path, data, size))
            return true;
        EngineCore::Log::WarningF(EngineCore::LogCategory::kLoadSave, "Cannot write %s file '%s': %s", kind, path, std::strerror(errno));
        return false;
    }
};
}
