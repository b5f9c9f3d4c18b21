#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void ObjectFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(1, kRule, "Dumping Object Factory :");
    Log::MessageF(1, "%d Objects :", int(iUsedCount));
    Log::Message(1, kRule);
}
}
