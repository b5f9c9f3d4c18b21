#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class Scene;

// Creates each scene once per name and shares it; one, owned by the kernel. The lists hold no
// references: a scene leaves them when its last holder releases it.
class SceneFactory
{
public:
    SceneFactory() : sFolder("Scenes/") {}
    // Scenes still held are emptied while the objects they hold can still go back to their factory.
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    // The scene of that name with a new reference. An empty data root means the kernel's; a scene is
    // found when asked for with the default data root, else made empty and unloaded (`Scene::Load`
    // reads its file). A name that would leave the scenes folder is refused.
    [[nodiscard]] Scene* GetScene(const String& name, const String& dataRoot);
    // A new, empty scene made in memory, marked loaded, with one reference for the caller; null when
    // the name is empty, taken or leaves the scenes folder.
    Scene* CreateScene(const String& name);
    // Names the scene, gives it the CRC-32 of its name as ID and marks it registered.
    bool InitializeScene(Scene* scene, const String& name);
    [[nodiscard]] uint32 GetSceneCount() const { return aScenes.GetCount(); }
    [[nodiscard]] uint32 GetTemporarySceneCount() const { return aTemporaryScenes.GetCount(); }

    [[nodiscard]] const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    friend class Scene;
    // The scene's destructor calls this; false when neither list has it.
    bool RemoveScene(Scene* scene);
    [[nodiscard]] bool IsNameAllowed(const String& name) const;
    // A new, empty, unloaded scene of that name in the list.
    Scene* MakeScene(const String& name);

    Array<Scene*> aScenes;
    Array<Scene*> aTemporaryScenes;
    String sFolder;
};
}
