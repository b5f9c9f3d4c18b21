// Reads arbitrary bytes as a native plug-in's library: the dependency list of its dynamic section,
// whose every offset and count comes from the bytes.

#include "EngineCore/HighLevel/Game/LibraryDependencies.h"

#include <cstdlib>
#include <cstring>

using namespace Quorin;
using namespace Quorin::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    LibraryDependencies dependencies;
    if (!dependencies.Read(data, size))
        return dependencies.aNeeded.GetCount() == 0 ? 0 : (std::abort(), 0);
    // Every name read is a piece of the bytes.
    for (const String& needed : dependencies.aNeeded)
        if (needed.GetCharCount() >= size || !memmem(data, size, needed.GetBuffer(), needed.GetCharCount() + 1))
            std::abort();
    return 0;
}
