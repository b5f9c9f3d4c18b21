#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"

namespace Quorin::EngineCore
{
// What the resource kinds do alike: their create function and the bracket a save runs its body in.
class ResourceSupport
{
public:
    // A saveable, empty resource of `Kind` with one reference; `failure` is logged when memory runs out.
    template <typename Kind>
    static bool Create(Resource*& resource, const char* failure)
    {
        Kind* created = new (QUORIN_HERE) Kind();
        resource = created;
        if (!created)
        {
            Log::Error(0, failure);
            return false;
        }
        created->SetStateFlags(Resource::kStateSaveable);
        return true;
    }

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
