/*
 * Hands out scenes by name and keeps two lists of the live ones, so that a second request can
 * share a scene instead of making another. GetScene searches the lists before it falls back on
 * MakeScene, while CreateScene refuses a name already in the main list and marks its scene loaded.
 * MakeScene checks the name, builds the scene, names it through InitializeScene and lists it. The
 * lists hold bare pointers, so a scene has to leave them through RemoveScene before its memory
 * goes.
 */
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char kTemporaryScenePrefix[] = "<Temporary Scene> #";

Scene* Find(const Array<Scene*>& scenes, const String& name)
{
    for (Scene* scene : scenes)
        if (scene->GetName() == name)
            return scene;
    return nullptr;
}

// Adds the reference that the caller will own; null when the list has no scene of that name.
Scene* Share(const Array<Scene*>& scenes, const String& name)
{
    Scene* scene = Find(scenes, name);
    if (scene)
        scene->AddRef();
    return scene;
}

// Compares pointers and not names, because two listed scenes can share a name when one was asked
// for under another data root. Returning right after the removal means the shifted indices no
// longer matter.
bool Forget(Array<Scene*>& scenes, const Scene* scene)
{
    for (uint32 i = 0; i < scenes.GetCount(); ++i)
        if (scenes[i] == scene)
        {
            scenes.RemoveAt(i);
            return true;
        }
    return false;
}

void DumpList(const char* title, const Array<Scene*>& scenes)
{
    Log::MessageF(LogCategory::kNone, "%s (%d) :", title, int(scenes.GetCount()));
    for (const Scene* scene : scenes)
        Log::MessageF(LogCategory::kNone, "    -> '%s' (%d)", scene->GetName().IsEmpty() ? "Unknown" : scene->GetName().GetBuffer(),
                      int(scene->GetReferenceCount()));
}
}

// A scene that outlives the factory would otherwise release its objects after the object factory
// has gone, and call back into this one.
SceneFactory::~SceneFactory()
{
    for (Array<Scene*>* list : {&aScenes, &aTemporaryScenes})
        for (Scene* scene : *list)
        {
            scene->pFactory = nullptr;
            scene->Clear();
        }
}

// Scene names become paths under the scenes folder: none may lead out of it.
bool SceneFactory::IsNameAllowed(const String& name) const
{
    if (FileUtils::IsConfinedPath(name))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Refused scene name '%s' : it leaves the scenes folder", name.GetBuffer());
    return false;
}

Scene* SceneFactory::GetScene(const String& name, const String& dataRoot)
{
    Kernel* kernel = Kernel::GetInstance();
    const String& root = dataRoot.GetCharCount() < 2 ? kernel->GetDataRootPath() : dataRoot;
    // Scenes keep no root of their own: a scene asked for under another root is not this one.
    if (root == kernel->GetDefaultDataRootPath())
        if (Scene* scene = Share(aScenes, name))
            return scene;
    if (Scene* scene = Share(aTemporaryScenes, name))
        return scene;
    // The size less one leaves out the terminating zero, so the 19 characters of the prefix are
    // compared and "<Temporary Scene> #4" matches. A temporary scene that is not listed is not
    // made anew.
    if (std::strncmp(name.GetBuffer(), kTemporaryScenePrefix, sizeof kTemporaryScenePrefix - 1) == 0)
        return nullptr;
    return MakeScene(name);
}

Scene* SceneFactory::CreateScene(const String& name)
{
    // Searches the main list only. An empty name passes this test and is refused in MakeScene.
    if (Find(aScenes, name))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not create scene '%s' : empty or taken name", name.GetBuffer());
        return nullptr;
    }
    Scene* scene = MakeScene(name);
    if (scene)
        scene->iStateFlags |= Scene::kStateLoaded;
    return scene;
}

Scene* SceneFactory::MakeScene(const String& name)
{
    if (name.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Could not create scene '' : empty or taken name");
        return nullptr;
    }
    if (!IsNameAllowed(name))
        return nullptr;
    Scene* scene = new (QUORIN_HERE) Scene(this);
    if (!scene)
        return nullptr;
    InitializeScene(scene, name);
    // Unlisted, the scene is still the caller's.
    if (aScenes.Add(scene) == kNotFound)
        scene->pFactory = nullptr;
    return scene;
}

bool SceneFactory::InitializeScene(Scene* scene, const String& name)
{
    if (!scene)
        return false;
    scene->sName = name;
    scene->iID = Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0);
    scene->iStateFlags |= Scene::kStateRegistered;
    return true;
}

// The second list is searched only when the first does not have the scene.
bool SceneFactory::RemoveScene(Scene* scene) { return Forget(aScenes, scene) || Forget(aTemporaryScenes, scene); }

void SceneFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(LogCategory::kNone, kRule, "Dumping Scene Factory :");
    DumpList("Scenes", aScenes);
    DumpList("Temporary Scenes", aTemporaryScenes);
    Log::Message(LogCategory::kNone, kRule);
}
}
