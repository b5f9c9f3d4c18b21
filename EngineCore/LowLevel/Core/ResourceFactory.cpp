#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kTypeFolders[ResourceFactory::kTypeCount] = {
    "",           "Textures/",   "Meshes/",   "Materials/",   "Fonts/",        "Scripts/",     "XML/",       "",          "AIModels/",
    "AnimClips/", "AnimBanks/",  "Skeletons/", "Sounds/",     "Musics/",       "Particles/",   "Cursors/",   "Movies/",   "TextureClips/",
    "SoundBanks/", "HUD/",       "Trails/",   "TextureCubes/", "RenderMaps/", "HeightMaps/",  "PixelMaps/"};

constexpr const char* kDumpRule = "========================================================";

// "Textures/" reads "Textures:" padded to 16 characters.
void MakeDumpLabel(uint32 type, char (&label)[32])
{
    std::snprintf(label, sizeof label, "%-16s", kTypeFolders[type]);
    for (char* c = label; *c; ++c)
        if (*c == '/')
            *c = ':';
}

void DumpResource(uint32& number, const char* label, const Resource* resource)
{
    const char* name = resource->GetName().IsEmpty() ? "Unknown" : resource->GetName().GetBuffer();
    Log::MessageF(1, "    [%.3d] %s'%s' (ref:%d)", int(number++), label, name, int(resource->GetReferenceCount()));
}
}

void ResourceFactory::AddPendingResource(Resource* resource)
{
    if (!resource || aPendingResources.Find(resource) != kNotFound)
        return;
    if (aPendingResources.Add(resource) != kNotFound)
        resource->AddRef();
}

uint32 ResourceFactory::UpdatePendingResources()
{
    for (uint32 i = 0; i < aPendingResources.GetCount(); ++i)
    {
        Resource* resource = aPendingResources[i];
        if (resource->IsBackgroundWorkDone())
        {
            aPendingResources.RemoveAt(i);
            resource->Release();
            break;
        }
    }
    return aPendingResources.GetCount();
}

void ResourceFactory::Dump() const
{
    Log::MessageHeading(1, kDumpRule, "Dumping Resource Factory :");
    char label[32];
    uint32 number = 0;
    for (uint32 type = 1; type < kTypeCount; ++type)
    {
        MakeDumpLabel(type, label);
        for (const Resource* resource : aTemporaryResources[type])
            DumpResource(number, label, resource);
        for (const Resource* resource : aResources[type].GetValues())
            DumpResource(number, label, resource);
    }
    Log::Message(1, kDumpRule);
    for (uint32 type = 1; type < kTypeCount; ++type)
    {
        const uint32 count = aTemporaryResources[type].GetCount() + aResources[type].GetCount();
        if (!count)
            continue;
        MakeDumpLabel(type, label);
        Log::MessageF(1, "Total %s%d", label, int(count));
    }
    Log::Message(1, kDumpRule);
}
}
