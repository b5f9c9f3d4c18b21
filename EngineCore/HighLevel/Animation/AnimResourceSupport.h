#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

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
        return ResourceSupport::Create<Kind>(resource, failure);
    }

    template <typename Kind>
    static bool Save(Kind& resource, const String& path)
    {
        return ResourceSupport::Save(resource, Kind::kVersion, path, [&resource](File& file) { resource.WriteContent(file); });
    }
};
}
