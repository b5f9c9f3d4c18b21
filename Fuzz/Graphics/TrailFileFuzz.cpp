// Loads arbitrary bytes as a polygon trail file, or reads them as the trail instance blocks of an
// object record (each naming a trail served from the same bytes), then runs the instances for a few
// frames. A loaded trail is written back and must load again with the same fields. Input: one
// selector byte (even: trail file, odd: instance blocks), then the data.

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "Fuzz/Core/ServedResources.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

ResourceFactory* gFactory = nullptr;
Fuzzing::ServedBytes gSource{nullptr, 0};
std::string gSavedPath;

template <typename T>
bool Same(T a, T b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameTrail(const GFXPolygonTrail& a, const GFXPolygonTrail& b)
{
    return a.GetFlags() == b.GetFlags() && a.GetPointCount() == b.GetPointCount() && Same(a.GetLifetime(), b.GetLifetime()) &&
           a.GetMiddlePosition() == b.GetMiddlePosition() && Same(a.GetEmissionInterval(), b.GetEmissionInterval()) &&
           a.GetStartColor() == b.GetStartColor() && a.GetMiddleColor() == b.GetMiddleColor() && a.GetEndColor() == b.GetEndColor() &&
           Same(a.GetEndWidthFactor(), b.GetEndWidthFactor());
}

// A few frames of an instance: emitting, paused, started again, stopped.
void Run(GFXPolygonTrailInstance& instance)
{
    const float steps[] = {0.0f, 0.05f, 0.2f, 1.0f, 0.01f, 3.0f};
    for (uint32 i = 0; i < 12; ++i)
    {
        instance.vAnchor0 = Vector3(float(i), 0.0f, 0.0f);
        instance.Update(steps[i % 6]);
        if (i == 4)
            instance.Pause();
        if (i == 6)
            instance.Start();
        if (i == 9)
            instance.Stop();
    }
    Array<ResourceRef> references;
    instance.CollectReferencedResources(ResourceKind::kAny, references, false);
}

void LoadTrailFile()
{
    Resource* resource = gFactory->GetResource(GFXPolygonTrail::kResourceType, "Fuzz", String(), true);
    if (!resource)
        return;
    GFXPolygonTrail* trail = static_cast<GFXPolygonTrail*>(resource);
    // Rings past a few thousand points only cost time.
    if (trail->GetPointCount() <= 4096)
    {
        GFXPolygonTrailInstance instance;
        instance.SetTrail(trail);
        Run(instance);
    }
    if (!trail->Save(String(gSavedPath.c_str())))
        std::abort();
    std::ifstream saved(gSavedPath, std::ios::binary);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    gSource = {bytes.data(), uint32(bytes.size())};
    Resource* again = gFactory->GetResource(GFXPolygonTrail::kResourceType, "Again", String(), true);
    if (!again || !SameTrail(*trail, *static_cast<GFXPolygonTrail*>(again)))
        std::abort();
    again->Release();
    trail->Release();
}

void ReadInstanceBlocks()
{
    File file;
    if (!file.OpenForLoad("record", true))
        return;
    for (uint32 block = 0; block < 8 && file.GetCursor() < file.GetDataSize(); ++block)
    {
        GFXPolygonTrailInstance instance;
        const uint32 before = file.GetCursor();
        instance.Load(file);
        if (instance.GetTrail() && instance.GetTrail()->GetPointCount() <= 4096)
            Run(instance);
        if (file.GetCursor() == before)
            break;
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create}}, gSource);
    gSavedPath = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quorin-trail-fuzz-") + std::to_string(getpid()) + ".tra";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size < 2 || size > 0xFFFFFFFFu)
        return 0;
    gSource = {data + 1, uint32(size - 1)};
    if (data[0] & 1)
        ReadInstanceBlocks();
    else
        LoadTrailFile();
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}
