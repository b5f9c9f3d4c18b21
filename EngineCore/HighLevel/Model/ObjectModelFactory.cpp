#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void ObjectModelFactory::Dump() const
{
    constexpr const char* kRule = "============================================================";
    Log::Message(0, kRule);
    Log::Message(0, "Dumping Object Model Factory :");
    Log::Message(0, kRule);
    Log::Message(0, kRule);
}
}
