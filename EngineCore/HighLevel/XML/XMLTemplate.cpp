#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
XMLTemplate* XMLTemplate::Create()
{
    XMLTemplate* resource = new (QUORIN_HERE) XMLTemplate();
    if (!resource)
        Log::Error(0, "Not enough memory to allocate XMLTemplate");
    return resource;
}
}
