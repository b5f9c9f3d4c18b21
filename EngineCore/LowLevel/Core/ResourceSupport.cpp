#include "EngineCore/LowLevel/Core/ResourceSupport.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"

namespace Quorin::EngineCore
{
Resource* ResourceSupport::GetNamedResource(ResourceFactory* factory, uint32 type, const String& name)
{
    if (!factory || name.IsEmpty())
        return nullptr;
    String path(CoreServices::GetResourcePathPrefix());
    path += name;
    return factory->GetResource(type, path, String(), false);
}
}
