#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"

namespace Quorin::EngineCore
{
// What the small graphics resources (texture clips, cube textures, render maps) do alike with their
// files: the create function, and the brackets around a load and a save of their content.
class GFXResourceFile
{
public:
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

    // Opens the resource's file and reads its header; a version past `newest` is refused.
    static bool OpenForLoad(Resource& resource, File& file, uint8& version, uint8 newest)
    {
        return resource.OpenForLoadAndReadHeader(file, version, newest) && version <= newest;
    }

    // `write(file)` between the header of `version` and the close.
    template <typename Write>
    static bool Save(Resource& resource, uint8 version, const String& path, Write write)
    {
        const bool named = !path.IsEmpty();
        resource.OnSaveBegin(named);
        File file;
        if (!resource.OpenForSaveAndWriteHeader(file, version, path))
        {
            resource.OnSaveEnd(named, false);
            return false;
        }
        write(file);
        file.Close();
        return resource.OnSaveEnd(named, true) != 0;
    }

    // Load, then the loaded notification.
    static bool Reload(Resource& resource) { return resource.Load() && resource.OnLoaded() != 0; }
};
}
