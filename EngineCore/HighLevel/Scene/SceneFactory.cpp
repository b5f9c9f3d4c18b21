#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void SceneFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(0, kRule, "Dumping Scene Factory :");
    Log::MessageF(0, "Scenes (%d) :", int(aScenes.GetCount()));
    Log::MessageF(0, "Temporary Scenes (%d) :", int(aTemporaryScenes.GetCount()));
    Log::Message(0, kRule);
}
}
