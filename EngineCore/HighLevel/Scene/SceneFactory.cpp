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

Scene* SceneFactory::GetScene(const String& name, const String&)
{
    if (Scene* scene = aScenes.Share(name))
        return scene;
    Log::WarningF(3, "Could not load scene '%s%s'", sFolder.GetBuffer(), name.GetBuffer());
    return nullptr;
}

Scene* SceneFactory::CreateScene(const String& name)
{
    if (name.IsEmpty() || aScenes.Find(name))
    {
        Log::WarningF(3, "Could not create scene '%s' : empty or taken name", name.GetBuffer());
        return nullptr;
    }
    Scene* scene = new (QUORIN_HERE) Scene(this, name);
    if (!scene)
        return nullptr;
    if (!aScenes.Add(scene))
    {
        scene->pFactory = nullptr;
        scene->Release();
        return nullptr;
    }
    scene->iStateFlags |= Scene::kStateLoaded;
    return scene;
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
