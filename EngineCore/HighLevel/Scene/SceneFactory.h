#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Scene;

// Creates each scene once per name and shares it; one, owned by the kernel. The lists hold no
// references: a scene leaves them when it is destroyed.
class SceneFactory
{
public:
    SceneFactory() : sFolder("Scenes/") {}

    const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    Array<Scene*> aScenes;
    Array<Scene*> aTemporaryScenes;
    String sFolder;
};
}
