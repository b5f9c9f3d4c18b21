// Reads arbitrary bytes as a scene file with the high-level services of a running kernel. Every path
// serves the same bytes, so the models and AI models named inside lead back to them. A scene that
// loads is saved; the saved bytes must load into another scene and save again to the same bytes.
// Once the input is done no scene, object or model may stay alive.

#include "EngineCore/HighLevel/Game/HighLevelServices.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Fuzzing::ServedBytes;

// The served bytes read as the scene of that name; null when they do not load.
Scene* LoadScene(const char* name, const uint8* bytes, uint32 size)
{
    ServedBytes source{bytes, size};
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->GetScene(String(name), String());
    const bool loaded = scene && scene->Load();
    File::SetOpenFileCallback(nullptr, nullptr);
    if (!loaded && scene)
        scene->Release();
    return loaded ? scene : nullptr;
}

void Save(Scene* scene, File& file)
{
    file.OpenInMemory(true);
    file << String(SceneFile::GetTag(scene->GetSaveFormat())) << SceneFile::kVersion;
    scene->WriteContent(file);
}

// Models that name each other hold each other through their templates' children: emptying every
// template lets them all go.
void ReleaseModels()
{
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    std::vector<ObjectModel*> models;
    for (uint32 i = 0; i < factory->GetObjectModelCount(); ++i)
    {
        models.push_back(factory->GetObjectModelAt(i));
        models.back()->AddRef();
    }
    for (ObjectModel* model : models)
        if (Object* object = model->GetTemplateObject())
            object->DestroyAttributes(Object::kTypeAll, false);
    for (ObjectModel* model : models)
        model->Release();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
    const uint32 used = objects->GetUsedCount();
    if (Scene* scene = LoadScene("Fuzz", data, uint32(size)))
    {
        File first, second;
        Save(scene, first);
        scene->Release();
        Scene* again = LoadScene("Again", first.GetData(), first.GetDataSize());
        if (!again)
            std::abort();
        Save(again, second);
        again->Release();
        if (second.GetDataSize() != first.GetDataSize() || std::memcmp(second.GetData(), first.GetData(), first.GetDataSize()) != 0)
            std::abort();
    }
    ReleaseModels();
    if (Kernel::GetInstance()->GetSceneFactory()->GetSceneCount() != 0 || objects->GetUsedCount() != used)
        std::abort();
    return 0;
}
