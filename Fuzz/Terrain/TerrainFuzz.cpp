// Reads arbitrary bytes as a scene's terrain section with a running kernel that makes objects (each
// chunk holds one), asks for heights and normals across and around the terrain's box, saves it and reads the
// save back: what the engine writes it reads back with the same chunks, layers and tree.

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelHooks.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cmath>
#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

void Exercise(const Terrain& terrain)
{
    const Box& box = terrain.GetBox();
    for (uint32 i = 0; i <= 8; ++i)
        for (uint32 j = 0; j <= 8; ++j)
        {
            // A margin past the box on every side.
            const float x = box.oMin.x + (box.oMax.x - box.oMin.x) * (float(i) / 6.0f - 0.1f);
            const float z = box.oMin.z + (box.oMax.z - box.oMin.z) * (float(j) / 6.0f - 0.1f);
            float height = 0.0f;
            Vector3 normal;
            terrain.GetHeightAndNormal(x, z, height, normal);
            if (terrain.GetNormal(x, z, normal) && !(normal.GetLength() <= 1.01f))
                std::abort();
        }
}

void Load(Terrain& terrain, const uint8* data, uint32 size)
{
    File file;
    file.OpenInMemory(true);
    file.AddData(size, data);
    if (!terrain.Load(file, size))
        std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    Kernel* kernel = Kernel::GetInstance();
    KernelHooks hooks = kernel->GetHooks();
    hooks.oObjectFactory = KernelService<ObjectFactory>::Make();
    if (!kernel->SetHooks(hooks) || !kernel->Init(1) || !kernel->GetObjectFactory())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
    const uint32 alive = objects->GetUsedCount();
    {
        Terrain terrain;
        Load(terrain, data, uint32(size));
        Exercise(terrain);
        File saved;
        saved.OpenInMemory(true);
        terrain.Save(saved);
        Terrain again;
        Load(again, saved.GetData(), saved.GetDataSize());
        if (again.GetChunkCount() != terrain.GetChunkCount() || again.GetVegetationLayerCount() != terrain.GetVegetationLayerCount() ||
            again.GetChunkTree().GetNodeCount() != terrain.GetChunkTree().GetNodeCount())
            std::abort();
        Exercise(again);
    }
    // Every chunk's object goes with its terrain.
    if (objects->GetUsedCount() != alive)
        std::abort();
    return 0;
}
