/*
 * Serves engine file opens from a map shared by the whole process: `WriteFile` fills it, and
 * `Open`, once `Install` has registered it, copies the bytes out. `Install` empties the map, so
 * files are written after it.
 */
#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <map>
#include <string>

namespace Quorin::EngineCore::Testing
{
// Files served from memory by path, the way the download cache serves files.
struct MemoryFiles
{
    static std::map<std::string, std::string>& Files()
    {
        static std::map<std::string, std::string> files;
        return files;
    }

    // What a writer put in memory, kept under `path`.
    template <typename Write>
    static void WriteFile(const char* path, Write&& write)
    {
        File file;
        file.OpenInMemory(true);
        write(file);
        // The explicit size keeps zero bytes inside binary data; writing to the same path again
        // replaces the earlier bytes.
        Files()[path] = std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
    }

    static bool Open(String& path, Buffer& file, float&, uint32&, uint32&, void*)
    {
        const auto found = Files().find(path.GetBuffer());
        if (found == Files().end())
            return false;
        // An empty file counts as opened whatever `AddData` returns for zero bytes.
        return file.AddData(uint32(found->second.size()), found->second.data()) || found->second.empty();
    }

    static void Install()
    {
        Files().clear();
        File::SetOpenFileCallback(&Open, nullptr);
    }
    static void Remove()
    {
        File::SetOpenFileCallback(nullptr, nullptr);
        Files().clear();
    }
};
}
