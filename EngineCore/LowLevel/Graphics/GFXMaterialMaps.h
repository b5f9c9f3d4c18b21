#pragma once

#include "EngineCore/LowLevel/Graphics/GFXMapKind.h"

namespace Quorin::EngineCore
{
class GFXTexture;
class Resource;
class String;

// The kinds each material map slot takes, with the flag bit that tells the kind and the resource kind
// of the factory; shared by materials and the map overrides of mesh instances.
struct GFXMaterialMaps
{
    struct KindBit
    {
        GFXMapKind eKind;
        // 0 the first flags word, 1 the second.
        uint8 iWord;
        uint32 iBit;
        uint32 iType;
        // Words of the load and save warnings ("texture", "texture clip"...).
        const char* pWhat;
    };
    static constexpr uint32 kKindsPerMap = 5;

    // Per slot (effect map 0, effect map 1, normal map, specular map), in the order of the file's
    // names; unused entries have no bit.
    static const KindBit kKinds[4][kKindsPerMap];

    [[nodiscard]] static const KindBit* Find(uint32 map, GFXMapKind kind);
    // The resource kind of the factory for a map kind; 0 for none.
    [[nodiscard]] static uint32 GetResourceType(GFXMapKind kind);
    // The image `resource` of `kind` shows at `time`: a texture, a clip's frame, a render map's
    // colour texture, a pixel map's texture, a movie's current frame.
    [[nodiscard]] static GFXTexture* GetTexture(Resource* resource, GFXMapKind kind, float time);

    // Movies live above the graphics resources: the kernel installs how one gives its current frame
    // (asking also moves it on); without it a movie shows nothing.
    using MovieTextureGetter = GFXTexture* (*)(Resource* movie);
    static void SetMovieTextureGetter(MovieTextureGetter getter);

    // A resource named in a file, fetched under the folder prefix of the resource being loaded, with
    // a reference; none for an empty name or one that would leave the data folder.
    static Resource* FetchByName(uint32 type, const String& name);
    // What a file names `resource` by: its name without the loader's folder prefix; empty for none.
    [[nodiscard]] static String GetNameForFile(const Resource* resource);
};
}
