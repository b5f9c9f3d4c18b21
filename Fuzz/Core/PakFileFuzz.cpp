// Opens arbitrary bytes as a pack, from a file and kept in memory, reads every entry every way the
// engine does, and verifies the bytes through a stream handle.

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// A file in memory with a path, rewritten for each input.
struct MemoryFile
{
    int iDescriptor = memfd_create("pak", 0);
    char aPath[64] = {};

    MemoryFile()
    {
        if (iDescriptor < 0)
            std::abort();
        std::snprintf(aPath, sizeof aPath, "/proc/self/fd/%d", iDescriptor);
    }

    void Write(const uint8* data, size_t size) const
    {
        if (ftruncate(iDescriptor, 0) != 0 || (size && pwrite(iDescriptor, data, size, 0) != ssize_t(size)))
            std::abort();
    }
};

void ReadEveryEntry(PakFile& pack)
{
    pack.SetReadable(true);
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        const String& path = pack.GetEntryAt(i).sPath;
        Buffer out;
        uint32 size = 0;
        pack.OpenFile(path, &out, &size);
        pack.OpenFile(path, &out, &size, 0, 100);
        pack.OpenFile(path, &out, &size, 4096, 1000);
        // Reached for what they read: the answers do not matter here.
        (void)pack.GetFileCRC(path);

        // A path with a NUL inside is in the table but cannot be asked for by its text.
        uint32 stored = 0, unpacked = 0;
        if (!pack.GetFileSizes(path, stored, unpacked))
            continue;
        Buffer work, chunk;
        if (work.Reserve(stored) && chunk.Reserve(unpacked))
        {
            pack.ReadFileChunk(path, work, chunk);
            if (chunk.GetDataSize() > chunk.GetCapacity())
                std::abort();
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    static const MemoryFile file;
    file.Write(data, size);
    for (const bool keepInMemory : {false, true})
    {
        PakFile pack;
        String game("Games/");
        String pluginFolder("plugins/");
        if (pack.Open(String(file.aPath), false, &game, String("gam"), 0, &pluginFolder, keepInMemory))
            ReadEveryEntry(pack);
    }

    void* copy = std::malloc(size ? size : 1);
    if (size)
        std::memcpy(copy, data, size);
    if (std::FILE* stream = fmemopen(copy, size ? size : 1, "rb"))
    {
        PakFile::Verify(stream, false, 0, true);
        std::fclose(stream);
    }
    std::free(copy);
    return 0;
}
