#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void SceneFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::Message(0, kRule);
    Log::Message(0, "Dumping Scene Factory :");
    Log::Message(0, kRule);
    Log::MessageF(0, "Scenes (%d) :", int(aScenes.GetCount()));
    Log::MessageF(0, "Temporary Scenes (%d) :", int(aTemporaryScenes.GetCount()));
    Log::Message(0, kRule);
}
}
