/*
 * Answers which flag bit and which factory resource kind belong to a map kind in a material slot,
 * and turns a resource of a given kind into the texture it shows. The lookups rest on the constant
 * table kKinds, which Find searches and GetResourceType reads through Find. Names travel both
 * ways: FetchByName puts the resource path prefix in front of a file's name, and GetNameForFile
 * takes it off again. The only state that changes is the movie getter, one pointer shared by all
 * callers.
 */
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

namespace Quorin::EngineCore
{
namespace
{
using Kind = GFXMapKind;

GFXMaterialMaps::MovieTextureGetter gMovieTextureGetter = nullptr;
}

// LoadMaps and SaveBody of the material both walk a row in this order, so moving an entry changes
// the file layout. Pixel maps, and movies in slot 1, keep their bit in the second flags word.
const GFXMaterialMaps::KindBit GFXMaterialMaps::kKinds[4][kKindsPerMap] = {
    {{Kind::kTexture, 0, 0x1, GFXTexture::kResourceType, "texture"},
     {Kind::kTextureClip, 0, 0x20000, GFXTextureClip::kResourceType, "texture clip"},
     {Kind::kRenderMap, 0, 0x2000000, GFXRenderMap::kResourceType, "render map"},
     {Kind::kPixelMap, 1, 0x2, ResourceKind::kPixelMap, "pixel map"},
     {Kind::kMovie, 0, 0x8000000, ResourceKind::kMovie, "movie"}},
    {{Kind::kTexture, 0, 0x2, GFXTexture::kResourceType, "texture"},
     {Kind::kTextureClip, 0, 0x40000, GFXTextureClip::kResourceType, "texture clip"},
     {Kind::kRenderMap, 0, 0x4000000, GFXRenderMap::kResourceType, "render map"},
     {Kind::kPixelMap, 1, 0x8, ResourceKind::kPixelMap, "pixel map"},
     {Kind::kMovie, 1, 0x4, ResourceKind::kMovie, "movie"}},
    {{Kind::kTexture, 0, 0x4, GFXTexture::kResourceType, "texture"},
     {Kind::kTextureClip, 0, 0x100000, GFXTextureClip::kResourceType, "texture clip"},
     {},
     {},
     {}},
    {{Kind::kTexture, 0, 0x8, GFXTexture::kResourceType, "texture"},
     {Kind::kTextureClip, 0, 0x200000, GFXTextureClip::kResourceType, "texture clip"},
     {},
     {},
     {}}};

const GFXMaterialMaps::KindBit* GFXMaterialMaps::Find(uint32 map, GFXMapKind kind)
{
    if (map >= 4 || kind == Kind::kNone)
        return nullptr;
    // Entries without a bit are the unused tail of slots 2 and 3 and never match.
    for (const KindBit& entry : kKinds[map])
        if (entry.iBit && entry.eKind == kind)
            return &entry;
    return nullptr;
}

uint32 GFXMaterialMaps::GetResourceType(GFXMapKind kind)
{
    // Slot 0 lists all five kinds, whereas a search in slot 2 would give 0 for a movie.
    const KindBit* entry = Find(0, kind);
    return entry ? entry->iType : 0;
}

GFXTexture* GFXMaterialMaps::GetTexture(Resource* resource, GFXMapKind kind, float time)
{
    if (!resource)
        return nullptr;
    // The casts go by `kind` alone, so it has to be the kind the resource really is; a mismatch
    // goes unnoticed here.
    switch (kind)
    {
    case Kind::kTexture:
        return static_cast<GFXTexture*>(resource);
    case Kind::kTextureClip:
        return static_cast<GFXTextureClip*>(resource)->GetFrameAt(time);
    case Kind::kRenderMap:
        return static_cast<GFXRenderMap*>(resource)->GetColorTexture();
    case Kind::kPixelMap:
        return static_cast<GFXPixelMap*>(resource)->GetTexture();
    case Kind::kMovie:
        return gMovieTextureGetter ? gMovieTextureGetter(resource) : nullptr;
    default:
        return nullptr;
    }
}

void GFXMaterialMaps::SetMovieTextureGetter(MovieTextureGetter getter) { gMovieTextureGetter = getter; }

Resource* GFXMaterialMaps::FetchByName(uint32 type, const String& name)
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    if (!factory || !FileUtils::IsConfinedPath(name))
        return nullptr;
    // The name is checked before the prefix is added: with prefix "a/", the name "b" asks the
    // factory for "a/b".
    String path(CoreServices::GetResourcePathPrefix());
    path += name;
    return factory->GetResource(type, path, String(), false);
}

String GFXMaterialMaps::GetNameForFile(const Resource* resource)
{
    if (!resource)
        return String();
    const String& name = resource->GetName();
    const String& prefix = CoreServices::GetResourcePathPrefix();
    // With prefix "a/", the name "a/b" gives "b"; a name that does not begin with the prefix comes
    // back whole.
    if (!prefix.IsEmpty() && name.BeginsWith(prefix))
        return String(name.GetBuffer() + prefix.GetCharCount());
    return name;
}
}
