#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void ObjectModelFactory::Dump() const
{
    constexpr const char* kRule = "============================================================";
    Log::MessageHeading(0, kRule, "Dumping Object Model Factory :");
    Log::Message(0, kRule);
}
}
