// Reads arbitrary bytes as the record section of a camera, a light, an occluder, a collider or a shape, then writes the
// attribute back and reads that again: what a record yields must survive its own round trip.

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>
#include <iterator>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ServedBytes;

// The kinds with a record of their own, by type-bit position; shapes and reflectors came last.
constexpr uint32 kKinds[] = {0, 2, 6, 7, 4, 8};

bool LoadFrom(const uint8* bytes, uint32 size, ObjectAttributes& attributes, uint32 version)
{
    ServedBytes source{bytes, size};
    File file;
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    const bool opened = file.OpenForLoad("fuzz");
    File::SetOpenFileCallback(nullptr, nullptr);
    return opened && attributes.Load(file, version);
}
}

// Input: one byte choosing the kind, one giving the object record version, then the section.
extern "C" int LLVMFuzzerTestOneInput(const uint8* pData, size_t size)
{
    static const bool bQuiet = (Log::SetEnabled(false), true);
    (void)bQuiet;
    if (size < 3)
        return 0;
    const uint32 kind = kKinds[pData[0] % std::size(kKinds)];
    const uint32 version = pData[1];
    ObjectAttributes* attributes = ObjectAttributes::Create(kind);
    if (!attributes)
        std::abort();
    if (LoadFrom(pData + 2, uint32(size - 2), *attributes, version))
    {
        File written;
        written.OpenInMemory(true);
        if (!attributes->Save(written))
            std::abort();
        ObjectAttributes* again = ObjectAttributes::Create(kind);
        if (!again || !LoadFrom(written.GetData(), written.GetDataSize(), *again, 52))
            std::abort();
        ObjectAttributes::Destroy(kind, again);
    }
    ObjectAttributes::Destroy(kind, attributes);
    return 0;
}
