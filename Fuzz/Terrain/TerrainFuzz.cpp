// Reads arbitrary bytes as a scene's terrain section with a running kernel that makes objects (each
// chunk holds one), asks for heights and normals across and around the terrain's box, lets a camera
// above it and one near its corner choose the shown nodes, their meshes and the vegetation to draw,
// saves it and reads the save back: what the engine writes it reads back with the same chunks, layers
// and tree.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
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
            // Reached for what they read: the answers do not matter here.
            (void)terrain.GetHeightAndNormal(x, z, height, normal);
            if (terrain.GetNormal(x, z, normal) && !(normal.GetLength() <= 1.01f))
                std::abort();
        }
}

void View(Terrain& terrain)
{
    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(Object::kTypeCamera, 0);
    if (!camera)
        std::abort();
    const Box& box = terrain.GetBox();
    const Vector3 views[2] = {Vector3((box.oMin.x + box.oMax.x) * 0.5f, box.oMax.y + 50.0f, (box.oMin.z + box.oMax.z) * 0.5f),
                              Vector3(box.oMin.x + 1.0f, box.oMax.y + 2.0f, box.oMin.z + 1.0f)};
    Array<Object*> cameras;
    cameras.Add(camera);
    for (const Vector3& position : views)
    {
        camera->GetTransform().SetTranslation(position, kGlobalSpace);
        camera->Update(true);
        camera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
        terrain.ComputeVisibleChunks(cameras);
    }
    camera->Release();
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
        View(terrain);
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
