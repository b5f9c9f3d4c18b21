// Checks arbitrary bytes as a stored program binary: a file that passes must point inside its own bytes
// and come back to the same header when written again; nothing may read past the input.

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramBinaryFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Mesa's format and one more, as a driver lists them.
constexpr uint32 kFormats[] = {0x875F, 0x1};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    GFXProgramBinaryFile::View view = {};
    if (GFXProgramBinaryFile::Parse(data, size, kFormats, 2, view) != GFXProgramBinaryFile::kValid)
        return 0;
    if (view.pBinary != data + GFXProgramBinaryFile::kHeaderSize || view.iBinarySize != size - GFXProgramBinaryFile::kHeaderSize)
        std::abort();
    std::vector<uint8> again(data, data + size);
    std::memset(again.data(), 0, GFXProgramBinaryFile::kHeaderSize);
    GFXProgramBinaryFile::WriteHeader(again.data(), view.iBinarySize, view.iFormat);
    if (std::memcmp(again.data(), data, GFXProgramBinaryFile::kHeaderSize) != 0)
        std::abort();
    return 0;
}
