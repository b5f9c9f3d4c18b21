/*
 * Turns a name read from a resource's file into a loaded resource, and gathers the kinds and names
 * of a resource and of what it refers to into one list without duplicates.
 */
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

bool ResourceSupport::AppendResource(const Resource& resource, uint32 resourceType, uint32 type, Array<ResourceRef>& refs, bool filtered)
{
    if ((type != ResourceKind::kAny && type != resourceType) || (filtered && !resource.TestStateFlags(false)))
        return false;
    ResourceRef ref;
    ref.iType = uint8(resourceType);
    ref.sName = resource.GetName();
    return refs.Find(ref) == kNotFound && refs.Add(ref) != kNotFound;
}

bool ResourceSupport::SearchResource(const Resource& resource, uint32 resourceType, uint32 type, Array<ResourceRef>& refs, bool filtered)
{
    // Kept in a variable so that the resource's own entry comes before those it refers to, and so
    // that a resource of another kind still has its references searched.
    const bool added = AppendResource(resource, resourceType, type, refs, filtered);
    return resource.CollectReferencedResources(type, refs, filtered) || added;
}
}
