#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"

namespace Quorin::EngineCore
{
// What clips and banks do alike as resources: their create function and the bracket around a save.
// The kinds befriend it and give it `kVersion` and `WriteContent`.
class AnimResourceSupport
{
public:
    template <typename Kind>
    static bool Create(Resource*& resource, const char* failure)
    {
        Kind* created = new (QUORIN_HERE) Kind();
        if (!created)
        {
            Log::Error(0, failure);
            resource = nullptr;
            return false;
        }
        created->SetStateFlags(Resource::kStateSaveable);
        resource = created;
        return true;
    }

    template <typename Kind>
    static bool Save(Kind& resource, const String& path)
    {
        const bool named = !path.IsEmpty();
        resource.OnSaveBegin(named);
        File file;
        if (!resource.OpenForSaveAndWriteHeader(file, Kind::kVersion, path))
        {
            resource.OnSaveEnd(named, false);
            return false;
        }
        resource.WriteContent(file);
        resource.NotifySaveFinished();
        return resource.CloseSave(file, named);
    }
};
}
