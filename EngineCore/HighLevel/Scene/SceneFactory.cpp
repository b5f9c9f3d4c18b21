#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
// Scenes still alive outlive the factory: they must not call back into it.
SceneFactory::~SceneFactory()
{
    for (Scene* scene : aScenes)
        scene->pFactory = nullptr;
}

Scene* SceneFactory::Find(const String& name) const
{
    for (Scene* scene : aScenes)
        if (scene->GetName() == name)
            return scene;
    return nullptr;
}

Scene* SceneFactory::GetScene(const String& name, const String&)
{
    if (Scene* scene = Find(name))
    {
        scene->AddRef();
        return scene;
    }
    Log::WarningF(3, "Could not load scene '%s%s'", sFolder.GetBuffer(), name.GetBuffer());
    return nullptr;
}

Scene* SceneFactory::CreateScene(const String& name)
{
    if (name.IsEmpty() || Find(name))
    {
        Log::WarningF(3, "Could not create scene '%s' : empty or taken name", name.GetBuffer());
        return nullptr;
    }
    Scene* scene = new (QUORIN_HERE) Scene(this, name);
    if (!scene)
        return nullptr;
    if (aScenes.Add(scene) == kNotFound)
    {
        scene->pFactory = nullptr;
        scene->Release();
        return nullptr;
    }
    scene->iStateFlags |= Scene::kStateLoaded;
    return scene;
}

void SceneFactory::RemoveScene(Scene* scene)
{
    const uint32 index = aScenes.Find(scene);
    if (index != kNotFound)
        aScenes.RemoveAt(index);
}

void SceneFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(0, kRule, "Dumping Scene Factory :");
    Log::MessageF(0, "Scenes (%d) :", int(aScenes.GetCount()));
    for (const Scene* scene : aScenes)
        Log::MessageF(0, "    -> '%s' (%d)", scene->GetName().GetBuffer(), int(scene->GetReferenceCount()));
    Log::MessageF(0, "Temporary Scenes (%d) :", int(aTemporaryScenes.GetCount()));
    Log::Message(0, kRule);
}
}
