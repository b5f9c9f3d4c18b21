#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
class ResourceFactory;

// What the resource kinds do alike: their create function and the brackets around a load and a save
// of their content. Kinds with a private constructor befriend it.
class ResourceSupport
{
public:
    // An empty resource of `Kind` with one reference and the given state flags (saveable unless told
    // otherwise); false, after `failure` is logged, when memory runs out.
    template <typename Kind>
    static bool Create(Resource*& resource, const char* failure, uint32 stateFlags = Resource::kStateSaveable)
    {
        Kind* created = new (QUORIN_HERE) Kind();
        resource = created;
        if (!created)
        {
            Log::Error(LogCategory::kNone, failure);
            return false;
        }
        created->SetStateFlags(stateFlags);
        return true;
    }

    // Opens the resource's file and reads its header; a version past `newest` is refused.
    static bool OpenForLoad(Resource& resource, File& file, uint8& version, uint8 newest)
    {
        return resource.OpenForLoadAndReadHeader(file, version, newest) && version <= newest;
    }

    // One resource in a search for those of kind `type`: appends {`resourceType`, name} once, when
    // the kind matches and, `filtered`, the resource passes its state test; then whatever the
    // resource itself refers to. True when anything was appended.
    static bool SearchResource(const Resource& resource, uint32 resourceType, uint32 type, Array<ResourceRef>& refs, bool filtered);
    // The first half of `SearchResource`: the resource alone, not what it refers to.
    static bool AppendResource(const Resource& resource, uint32 resourceType, uint32 type, Array<ResourceRef>& refs, bool filtered);
    // Appends the pair (kind, name) unless it is there; 1 when it was appended.
    static uint32 AddReference(Array<ResourceRef>& references, uint32 type, const String& name)
    {
        ResourceRef reference;
        reference.iType = uint8(type);
        reference.sName = name;
        return references.Find(reference) == kNotFound && references.Add(reference) != kNotFound ? 1 : 0;
    }

    // The resource of `type` that a file being loaded names, read under the folder prefix of that
    // load; null for an empty name or when it does not load. The caller holds the reference.
    [[nodiscard]] static Resource* GetNamedResource(ResourceFactory* factory, uint32 type, const String& name);

    // Load, then the loaded notification.
    static bool Reload(Resource& resource) { return resource.Load() && resource.OnLoaded() != 0; }

    // The save notifications, the file and its header at `version` around `body`.
    template <typename Body>
    static bool Save(Resource& resource, uint8 version, const String& path, Body&& body)
    {
        const bool named = !path.IsEmpty();
        resource.OnSaveBegin(named);
        File file;
        if (!resource.OpenForSaveAndWriteHeader(file, version, path))
        {
            resource.OnSaveEnd(named, false);
            return false;
        }
        body(file);
        resource.NotifySaveFinished();
        return resource.CloseSave(file, named);
    }
};
}
