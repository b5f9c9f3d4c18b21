// Reads arbitrary bytes as the client's configuration file: the options stay within their ranges,
// and what is written reads back as the same entries.
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::ClientOptions;
using ClientCore::ConfigFile;

// The process ID in the name keeps fuzzers running side by side from overwriting each other's
// file.
std::string gInput;

// Entries are compared by position, so the same keys in another order count as a difference.
bool SameEntries(const ConfigFile& a, const ConfigFile& b)
{
    if (a.GetEntryCount() != b.GetEntryCount())
        return false;
    for (int32 i = 0; i < a.GetEntryCount(); ++i)
        if (!(a.GetKeyAt(i) == b.GetKeyAt(i)) || !(a.GetValueAt(i) == b.GetValueAt(i)))
            return false;
    return true;
}

// Both ends are included: 0 and 100 are valid sound levels, -1 and 101 are not.
bool Within(int32 value, int32 low, int32 high) { return value >= low && value <= high; }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    // A memory-backed folder: the writes' flushes to disk cost nothing there.
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    gInput = folder + "/quorin-config-fuzz-" + std::to_string(getpid()) + ".cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(gInput.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, which must be in the file before the readers below open
    // it by path.
    std::fclose(file);

    ConfigFile read(1, gInput.c_str());
    ClientOptions options;
    // Loaded ahead of read.Write(), which puts rewritten entries in place of the raw input at the
    // same path.
    options.Load(gInput.c_str());
    if (!Within(options.GetRenderLevel(), 0, 2) || !Within(options.GetAALevel(), 0, 3) || !Within(options.GetShadowLevel(), 0, 1) ||
        !Within(options.GetPostRELevel(), 0, 1) || !Within(options.GetReflectLevel(), 0, 1) || !Within(options.GetSoundLevel(), 0, 100) ||
        !Within(options.GetMusicLevel(), 0, 100))
        std::abort();

    if (read.Write() != read.GetEntryCount())
        std::abort();
    ConfigFile again(1, gInput.c_str());
    // With no entries the comparison is skipped, so what the file then reads back as is not
    // checked.
    if (read.GetEntryCount() != 0 && !SameEntries(read, again))
        std::abort();
    // Runs last because it writes to the path that the comparison above reads. Its result is not
    // checked.
    options.Save(gInput.c_str(), true);
    std::remove(gInput.c_str());
    return 0;
}
