// Reads arbitrary bytes as the dynamics controller's section of an object record, then writes the
// controller back and reads that again: what a record yields must survive its own round trip.

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ServedBytes;

bool LoadFrom(const uint8* bytes, uint32 size, DYNController& controller, uint32 version)
{
    ServedBytes source{bytes, size};
    File file;
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    const bool opened = file.OpenForLoad("fuzz");
    File::SetOpenFileCallback(nullptr, nullptr);
    return opened && controller.Load(file, version);
}
}

// Input: one byte giving the object record version, then the section. Loading needs no body, so
// the controller has no object.
extern "C" int LLVMFuzzerTestOneInput(const uint8* pData, size_t size)
{
    static const bool bQuiet = (Log::SetEnabled(false), true);
    (void)bQuiet;
    if (size < 2)
        return 0;
    DYNController controller(nullptr);
    if (!LoadFrom(pData + 1, uint32(size - 1), controller, pData[0]))
        return 0;
    File written;
    written.OpenInMemory(true);
    if (!controller.Save(written))
        std::abort();
    DYNController again(nullptr);
    if (!LoadFrom(written.GetData(), written.GetDataSize(), again, 52) || again.GetShapeKind() != controller.GetShapeKind() ||
        again.GetCompositeGeometryCount() != controller.GetCompositeGeometryCount())
        std::abort();
    return 0;
}
