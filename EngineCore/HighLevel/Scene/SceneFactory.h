#pragma once

#include "EngineCore/LowLevel/Core/NamedList.h"

namespace Quorin::EngineCore
{
class Scene;

// Creates each scene once per name and shares it; one, owned by the kernel. The lists hold no
// references: a scene leaves them when it is destroyed.
class SceneFactory
{
public:
    SceneFactory() : sFolder("Scenes/") {}
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    // The scene of that name with a new reference. Scene files are read once their reader exists;
    // until then a scene that was not made is not found (null, and a warning).
    Scene* GetScene(const String& name, const String& packPath);
    // A new, empty, loaded scene with one reference for the caller; null when the name is empty or taken.
    Scene* CreateScene(const String& name);
    uint32 GetSceneCount() const { return aScenes.GetCount(); }

    const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    friend class Scene;
    void RemoveScene(Scene* scene) { aScenes.Remove(scene); }

    NamedList<Scene> aScenes;
    Array<Scene*> aTemporaryScenes;
    String sFolder;
};
}
