// Loads arbitrary bytes as a particle system file, or reads them as the emitter blocks of an object
// record (each naming a system served from the same bytes), then runs emitters for a few frames with
// every field kind. A loaded system is written back and must load again to the same bytes. Input: one
// selector byte (even: particle file, odd: emitter blocks), then the data.

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Noise.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "Fuzz/Core/ServedResources.h"

#include <cstdlib>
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

std::vector<uint8> ReadSaved()
{
    std::ifstream saved(gSavedPath, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
}

// A few frames of an emitter: emitting with fields, a kill box and a force, paused, started, stopped.
void Run(GFXParticleSystemInstance& instance)
{
    // Large systems only cost time.
    instance.SetParticleLimit(512);
    GFXParticleField* fields[] = {new (QUORIN_HERE) GFXParticleAttractorField(0), new (QUORIN_HERE) GFXParticleVortexField(),
                                  new (QUORIN_HERE) GFXParticleTurbulenceField()};
    for (GFXParticleField* field : fields)
    {
        if (field)
            instance.AddField(field);
    }
    instance.SetKillBox(Vector3(-50.0f, -50.0f, -50.0f), Vector3(50.0f, 50.0f, 50.0f), true);
    instance.SetCustomForce(Vector3(0.0f, -1.0f, 0.5f), true);
    const float steps[] = {0.0f, 0.05f, 0.2f, 1.0f, 0.01f, 3.0f};
    for (uint32 i = 0; i < 12; ++i)
    {
        instance.Update(steps[i % 6], i == 3, nullptr);
        if (i == 4)
            instance.Pause();
        if (i == 6)
            instance.Start();
        if (i == 9)
            instance.Stop();
        if (i == 10)
            instance.Start();
    }
    for (GFXParticleField* field : fields)
    {
        if (field)
        {
            instance.RemoveField(field);
            field->Release();
        }
    }
    Array<ResourceRef> references;
    instance.CollectReferencedResources(ResourceKind::kAny, references, false);
}

void LoadParticleFile()
{
    Resource* resource = gFactory->GetResource(GFXParticleSystem::kResourceType, "Fuzz", String(), true);
    if (!resource)
        return;
    GFXParticleSystem* system = static_cast<GFXParticleSystem*>(resource);
    {
        GFXParticleSystemInstance instance;
        instance.SetRandomSeed(1);
        instance.SetParticleSystem(system);
        instance.Start();
        Run(instance);
    }
    if (!system->Save(String(gSavedPath.c_str())))
        std::abort();
    const std::vector<uint8> bytes = ReadSaved();
    gSource = {bytes.data(), uint32(bytes.size())};
    Resource* again = gFactory->GetResource(GFXParticleSystem::kResourceType, "Again", String(), true);
    if (!again || !again->Save(String(gSavedPath.c_str())) || ReadSaved() != bytes)
        std::abort();
    again->Release();
    system->Release();
}

void ReadEmitterBlocks()
{
    File file;
    if (!file.OpenForLoad("record", true))
        return;
    for (uint32 block = 0; block < 8 && file.GetCursor() < file.GetDataSize(); ++block)
    {
        GFXParticleSystemInstance instance;
        const uint32 before = file.GetCursor();
        if (instance.Load(file))
            Run(instance);
        if (file.GetCursor() == before)
            break;
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Noise::Init();
    gFactory = Fuzzing::ServeResources({{GFXParticleSystem::kResourceType, &GFXParticleSystem::Create}}, gSource);
    gSavedPath = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quorin-particle-fuzz-") + std::to_string(getpid()) + ".par";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size < 2 || size > 0xFFFFFFFFu)
        return 0;
    gSource = {data + 1, uint32(size - 1)};
    if (data[0] & 1)
        ReadEmitterBlocks();
    else
        LoadParticleFile();
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}
