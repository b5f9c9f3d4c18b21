#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class GFXMeshInstance;
class GFXTexture;
class Object;
class Scene;

// A scene's precomputed lighting: the lightmap textures its shapes show, one texture for every
// distinct pixel block (found by the CRC-32 of its bytes), and the baking of the scene's static
// lights into the vertex colours of a mesh subset.
//
// Each lightmap keeps the compressed pixels it was read with, so that a save writes them back.
class SceneLightmapManager : public TaggedObject<kMemoryTagTextures>
{
public:
    // Pixel types: 3 bytes R,G,B; 2 bytes R5G6B5; 1 byte luminance.
    static constexpr uint8 kTypeRGB = 0;
    static constexpr uint8 kTypeRGB565 = 1;
    static constexpr uint8 kTypeLuminance = 2;
    // An entry of the section that uses a lightmap an earlier entry defined.
    static constexpr uint8 kTypeReference = 255;
    // The section's format: version 1 holds raw pixels, later ones zlib blocks.
    static constexpr uint8 kSectionVersion = 2;
    static constexpr uint8 kSectionVersionCompressed = 2;

    struct Lightmap
    {
        uint32 iType = kTypeRGB;
        uint16 iWidth = 0;
        uint16 iHeight = 0;
        // One reference; none when no texture was made.
        GFXTexture* pTexture = nullptr;
        // The pixels as a zlib stream, for saving; none when they could not be kept.
        uint8* pCompressedPixels = nullptr;
        uint32 iCompressedSize = 0;
        // The objects that map to it.
        uint32 iUsers = 0;
    };

    explicit SceneLightmapManager(Scene* scene) : pScene(scene) {}
    ~SceneLightmapManager() { Clear(); }
    SceneLightmapManager(const SceneLightmapManager&) = delete;
    SceneLightmapManager& operator=(const SceneLightmapManager&) = delete;

    void SetScene(Scene* scene) { pScene = scene; }

    // Gives the object (a shape with a mesh) the lightmap of these pixels, shared with every object
    // whose pixels are the same. False, with nothing changed but the object's old mapping gone, when
    // the object cannot carry a lightmap or the pixels cannot be kept.
    bool SetObjectLightmap(uint32 objectID, uint32 type, uint32 width, uint32 height, const uint8* pixels);
    // The lightmap goes with its last object; the object's mesh instance keeps the texture it has.
    void RemoveObjectLightmap(uint32 objectID);
    // Drops the mappings of objects that are gone or can no longer show a lightmap (no mesh, or no
    // lightmap coordinates for any subset).
    void PruneObjectLightmaps();
    void Clear();

    [[nodiscard]] uint32 GetLightmapCount() const { return oLightmaps.GetCount(); }
    [[nodiscard]] uint32 GetObjectLightmapCount() const { return oObjectLightmaps.GetCount(); }
    // The lightmap the object maps to; null without one.
    [[nodiscard]] const Lightmap* GetObjectLightmap(uint32 objectID) const;
    // The content key of the object's lightmap: the CRC-32 of its pixels. False without one.
    [[nodiscard]] bool GetObjectLightmapKey(uint32 objectID, uint32& key) const;

    // The scene file's lightmaps section, which ends at `end`. A section whose counts or sizes do not
    // fit its bytes is refused whole with a warning; an entry whose pixels do not inflate is skipped
    // with a warning. The scene loads either way.
    bool Load(File& file, uint32 end);
    bool Save(File& file);

    // Lights the subset's vertex colours with the scene's static lights. True when the colours were
    // written; false, with nothing written, when the object, its mesh, the subset's buffers or its
    // material cannot take baked colours.
    bool ComputeMeshSubsetVertexColors(uint32 objectID, uint32 subsetIndex);

    // The side that the option kOptionMaxLightmapSize asks for: the power of two nearest to it, the
    // lower one when halfway.
    [[nodiscard]] static uint32 RoundToPowerOfTwo(uint32 value);
    // Bytes of one pixel of a type; 0 for an unknown type.
    [[nodiscard]] static uint32 GetBytesPerPixel(uint32 type);

private:
    struct Entry;

    // The object when it is a shape with a mesh instance and a mesh; null otherwise.
    [[nodiscard]] Object* FindLightmapCarrier(uint32 objectID, GFXMeshInstance*& instance) const;
    // `compressed` is the pixels' zlib stream when the caller has it; otherwise the pixels are
    // compressed to be kept.
    bool SetObjectLightmap(uint32 objectID, uint32 type, uint32 width, uint32 height, const uint8* pixels, const uint8* compressed,
                           uint32 compressedSize);
    // The lightmap's texture, made within the size limit of the device and the game; false (and no
    // texture) when it cannot be made or the game allows no lightmap textures.
    bool CreateTexture(Lightmap& lightmap, const uint8* pixels) const;
    bool MapObject(uint32 objectID, uint32 key, GFXMeshInstance* instance);
    static void FreeLightmap(Lightmap& lightmap);
    // The section's entries checked against its bytes before any is used.
    bool ScanSection(File& file, uint32 end, uint8 version, uint32 count) const;
    void LoadEntry(uint8 version, const Entry& entry);
    void WarnDamaged(const char* what, uint32 value) const;

    Scene* pScene;
    IntegerHashTable<Lightmap> oLightmaps;
    IntegerHashTable<uint32> oObjectLightmaps;
};
}
