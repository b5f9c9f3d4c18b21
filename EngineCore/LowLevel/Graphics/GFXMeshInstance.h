#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXMapKind.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Quorin::EngineCore
{
class File;
class Frustum;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXRenderMap;
class GFXSkinningData;
class GFXTexture;
class GFXTextureClip;
class GFXVertexBuffer;
class Matrix44;
class Resource;

// One object's use of a shared mesh: per subset a material, a record of overridden material
// parameters, optional vertex colours and lightmap coordinates; for the whole object its options,
// opacity, light and projector masks and lightmap texture. Builds on demand the per-subset buffers
// that merge the mesh's vertices with the object's colours and lightmap coordinates, non-indexed
// copies of the colours and culling index buffers.
class GFXMeshInstance : public GFXRenderable, public TaggedObject<kMemoryTagMeshes>
{
public:
    enum Option : uint32
    {
        kOptionDynamicOccluder = 0x1,
        kOptionStaticOccluder = 0x4,
        kOptionIgnoreShadowsWhenOccluded = 0x20,
        kOptionIgnoreShadowsWhenOutOfFrustum = 0x40
    };
    enum State : uint8
    {
        kStateFlatColors = 0x1,
        kStateOverrides = 0x2,
        kStateVertexColors = 0x4,
        kStateLightmapUVs = 0x8,
        kStateLightmapTexture = 0x10,
        kStateSkinningData = 0x20,
        kStateCullingData = 0x80
    };
    // Vertex formats of the per-subset buffers: colours only, one texture-coordinate pair.
    static constexpr uint8 kColorFormat = 3;
    static constexpr uint8 kLightmapUVFormat = 7;
    // Subsets of this many vertices or more get no culling data.
    static constexpr uint32 kMaxCullingVertices = 0xFFFF;
    // Per-subset arrays grow no further: indices come from scripts and files.
    static constexpr uint32 kMaxSubsets = 0xFFFF;

    // The material parameters one subset overrides; what is in force is told by `iOverrideBits`.
    struct OverriddenParams
    {
        enum Bit : uint16
        {
            kEmissive = 0x2,
            kAmbient = 0x4,
            kDiffuse = 0x8,
            kSpecular = 0x10,
            kEffectMap0 = 0x20,
            kEffectMap1 = 0x40,
            kNormalMap = 0x80,
            kSpecularMap = 0x100,
            kOpacity = 0x200,
            kOpacityThreshold = 0x400,
            kEffectMap0UVOffset = 0x800,
            kEffectMap0UVScale = 0x1000,
            kEffectMap0UVRotation = 0x2000,
            kEffectMap1UVOffset = 0x4000,
            kEffectMap1UVScale = 0x8000
        };
        // Maps in the material's slot order: effect map 0, effect map 1, normal map, specular map.
        static constexpr uint32 kMapCount = 4;

        // Packed colours, the low byte the factor (fresnel: the intensity).
        uint32 iEmissive = 0;
        uint32 iAmbient = 0;
        uint32 iDiffuse = 0;
        uint32 iSpecular = 0;
        uint32 iFresnel = 0;
        float fFresnelFactor = 0.0f;
        GFXMapKind aMapKinds[kMapCount] = {};
        Resource* apMaps[kMapCount] = {};
        float fOpacity = 0.0f;
        float fOpacityFactor = 0.0f;
        float fOpacityThreshold = 0.0f;
        float fOpacityThresholdFactor = 0.0f;
        // Per effect map: offset (u, v), scale (u, v), rotation (centre u, centre v, angle).
        float afUVOffset[2][2] = {};
        float afUVScale[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
        float afUVRotation[2][3] = {};
        float fEffectIntensity = 0.0f;
        float fEffectIntensityFactor = 0.0f;
        uint8 iShininess = 0;
        uint8 iShininessFactor = 0;
        uint16 iOverrideBits = 0;
    };

    GFXMeshInstance() = default;
    ~GFXMeshInstance() override;
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    [[nodiscard]] uint32 GetOptions() const { return iOptions; }
    void SetOptions(uint32 options) { iOptions = options; }
    [[nodiscard]] uint8 GetState() const { return iState; }
    [[nodiscard]] uint8 GetOpacity() const { return iOpacity; }
    void SetOpacity(uint8 opacity) { iOpacity = opacity; }
    [[nodiscard]] uint16 GetLightMask() const { return iLightMask; }
    void SetLightMask(uint16 mask) { iLightMask = mask; }
    [[nodiscard]] uint16 GetProjectorMask() const { return iProjectorMask; }
    void SetProjectorMask(uint16 mask) { iProjectorMask = mask; }
    // Subset materials whose flags have 0x2000, respectively 0x4000.
    [[nodiscard]] uint16 GetMaterialCountWithFlagBit13() const { return iMaterialsWithBit13; }
    [[nodiscard]] uint16 GetMaterialCountWithFlagBit14() const { return iMaterialsWithBit14; }

    [[nodiscard]] GFXMesh* GetMesh() const { return pMesh; }
    // Also makes the skinning data of a skinned mesh (bound to its skeleton) or drops it.
    void SetMesh(GFXMesh* mesh);
    // The pose of a skinned mesh; none for a mesh without a skeleton.
    [[nodiscard]] GFXSkinningData* GetSkinningData() const { return pSkinningData; }

    [[nodiscard]] uint32 GetSubsetMaterialCount() const { return aMaterials.GetCount(); }
    [[nodiscard]] GFXMaterial* GetSubsetMaterial(uint32 index) const { return index < aMaterials.GetCount() ? aMaterials[index] : nullptr; }
    void SetSubsetMaterial(uint32 index, GFXMaterial* material);

    [[nodiscard]] GFXVertexBuffer* GetSubsetVertexColorBuffer(uint32 index) const { return Entry(aVertexColors, index); }
    [[nodiscard]] GFXVertexBuffer* GetSubsetLightmapUVBuffer(uint32 index) const { return Entry(aLightmapUVs, index); }
    [[nodiscard]] uint32 GetVertexColorBufferCount() const { return aVertexColors.GetCount(); }
    [[nodiscard]] uint32 GetLightmapUVBufferCount() const { return aLightmapUVs.GetCount(); }
    // Only format 3, respectively 7, or none; other formats are ignored.
    void SetSubsetVertexColorBuffer(uint32 index, GFXVertexBuffer* buffer);
    void SetSubsetLightmapUVBuffer(uint32 index, GFXVertexBuffer* buffer);
    // Red, green and blue to 0, respectively alpha to 255, in the subset's colour buffer.
    void ClearSubsetVertexColorRGB(uint32 index);
    void ClearSubsetVertexColorAlpha(uint32 index);

    [[nodiscard]] GFXTexture* GetLightmapTexture() const { return pLightmapTexture; }
    void SetLightmapTexture(GFXTexture* texture);

    // Overrides. The getter grows the records up to `index` and returns none only when memory ran out.
    [[nodiscard]] uint32 GetOverriddenParamsCount() const { return aOverrides.GetCount(); }
    [[nodiscard]] const OverriddenParams* FindOverriddenParams(uint32 index) const { return index < aOverrides.GetCount() ? &aOverrides[index] : nullptr; }
    [[nodiscard]] OverriddenParams* GetOverriddenParams(uint32 index);
    void SetOverriddenEmissive(uint32 index, uint32 color);
    void SetOverriddenAmbient(uint32 index, uint32 color);
    void SetOverriddenDiffuse(uint32 index, uint32 color);
    void SetOverriddenSpecular(uint32 index, uint32 color);
    void SetOverriddenFresnel(uint32 index, uint32 color, float factor);
    void SetOverriddenShininess(uint32 index, float value, float factor);
    void SetOverriddenOpacity(uint32 index, float value, float factor);
    void SetOverriddenOpacityThreshold(uint32 index, float value, float factor);
    void SetOverriddenEffectIntensity(uint32 index, float value, float factor);
    void SetEffectMap0AdditionalUVOffset(uint32 index, float u, float v);
    void SetEffectMap0AdditionalUVScale(uint32 index, float u, float v);
    void SetEffectMap0AdditionalUVRotation(uint32 index, float centerU, float centerV, float angle);
    void SetEffectMap1AdditionalUVOffset(uint32 index, float u, float v);
    void SetEffectMap1AdditionalUVScale(uint32 index, float u, float v);
    void SetEffectMap1AdditionalUVRotation(uint32 index, float centerU, float centerV, float angle);

    // Map overrides, one per map and kind: each stores the resource (or none) with its kind.
    void SetOverriddenEffectMap0Texture(uint32 index, GFXTexture* texture);
    void SetOverriddenEffectMap0TextureClip(uint32 index, GFXTextureClip* clip);
    void SetOverriddenEffectMap0RenderMap(uint32 index, GFXRenderMap* renderMap);
    void SetOverriddenEffectMap0PixelMap(uint32 index, Resource* pixelMap);
    void SetOverriddenEffectMap0Movie(uint32 index, Resource* movie);
    void SetOverriddenEffectMap1Texture(uint32 index, GFXTexture* texture);
    void SetOverriddenEffectMap1TextureClip(uint32 index, GFXTextureClip* clip);
    void SetOverriddenEffectMap1RenderMap(uint32 index, GFXRenderMap* renderMap);
    void SetOverriddenEffectMap1PixelMap(uint32 index, Resource* pixelMap);
    void SetOverriddenEffectMap1Movie(uint32 index, Resource* movie);
    void SetOverriddenNormalMapTexture(uint32 index, GFXTexture* texture);
    void SetOverriddenNormalMapTextureClip(uint32 index, GFXTextureClip* clip);
    void SetOverriddenNormalMapRenderMap(uint32 index, GFXRenderMap* renderMap);
    void SetOverriddenNormalMapPixelMap(uint32 index, Resource* pixelMap);
    void SetOverriddenNormalMapMovie(uint32 index, Resource* movie);
    void SetOverriddenSpecularMapTexture(uint32 index, GFXTexture* texture);
    void SetOverriddenSpecularMapTextureClip(uint32 index, GFXTextureClip* clip);
    void SetOverriddenSpecularMapRenderMap(uint32 index, GFXRenderMap* renderMap);
    void SetOverriddenSpecularMapPixelMap(uint32 index, Resource* pixelMap);
    void SetOverriddenSpecularMapMovie(uint32 index, Resource* movie);
    // The one setter they all go through (map 0..3 in the material's slot order).
    void SetOverriddenMap(uint32 index, uint32 map, GFXMapKind kind, Resource* resource);
    // The image an override shows at `time`; none without one.
    [[nodiscard]] GFXTexture* GetOverriddenEffectMap0Texture(uint32 index, float time) const { return GetOverriddenMapTexture(index, 0, time); }
    [[nodiscard]] GFXTexture* GetOverriddenEffectMap1Texture(uint32 index, float time) const { return GetOverriddenMapTexture(index, 1, time); }
    [[nodiscard]] GFXTexture* GetOverriddenMapTexture(uint32 index, uint32 map, float time) const;

    // The vertex buffer to draw for a subset: the combined one when the instance adds colours or a
    // lightmap, else the mesh's own; none without a mesh.
    [[nodiscard]] GFXVertexBuffer* GetSubsetVertexBuffer(uint32 index);
    [[nodiscard]] GFXVertexBuffer* GetCombinedSubsetVertexBuffer(uint32 index) const { return Entry(aCombinedBuffers, index); }
    [[nodiscard]] GFXVertexBuffer* GetFlatVertexColorBuffer(uint32 index) const { return Entry(aFlatColors, index); }
    bool BuildFlatVertexColorBuffer(uint32 index);
    // The subset's vertices or colours were written: what was merged from them is made again.
    void SubsetVerticesChanged(uint32 index);
    // The same for every subset: subsets came, went or moved.
    void MeshVerticesChanged();
    void DestroyFlatVertexColorBuffer(uint32 index);

    bool BuildCullingData(uint32 index);
    void DestroyCullingData();
    [[nodiscard]] GFXIndexBuffer* GetCullingIndexBuffer(uint32 index) const;
    bool CullSubset(uint32 index, const Frustum& frustum, const Matrix44* transform);

    // Drops colours and lightmap coordinates that the subsets' materials do not use.
    void CleanUpBakedLighting();
    // Options, opacity, masks, mesh, materials, colours and lightmap coordinates (not the overrides).
    void CopyFrom(const GFXMeshInstance& other);

    // The mesh-instance block of an object or scene file of `version`. Loading never fails as a
    // whole; saving fails when a buffer cannot be written.
    bool Load(File& file, uint8 version);
    bool Save(File& file);
    // The newest block layout, written by `Save`.
    static constexpr uint8 kVersion = 48;
    // Versions of the enclosing file from which the block holds the whole options word, the light
    // mask and the projector mask.
    static constexpr uint8 kVersionWholeOptions = 33;
    static constexpr uint8 kVersionLightMask = 46;
    static constexpr uint8 kVersionProjectorMask = kVersion;

private:
    template <typename Buffer, uint8 Tag>
    static Buffer* Entry(const Array<Buffer*, Tag>& array, uint32 index)
    {
        return index < array.GetCount() ? array[index] : nullptr;
    }
    template <typename Buffer, uint8 Tag>
    static void ReleaseEntry(Array<Buffer*, Tag>& array, uint32 index)
    {
        if (index < array.GetCount())
            HoldReference(array[index], static_cast<Buffer*>(nullptr));
    }
    template <typename Buffer, uint8 Tag>
    static void ReleaseEntries(Array<Buffer*, Tag>& array)
    {
        for (uint32 i = 0; i < array.GetCount(); ++i)
            ReleaseEntry(array, i);
        array.RemoveAll(true);
    }
    // Grows `array` with empty entries so that `index` is inside; false past the largest subset
    // index or when memory runs out.
    template <typename Item, uint8 Tag>
    static bool GrowTo(Array<Item, Tag>& array, uint32 index)
    {
        return index < array.GetCount() || (index < kMaxSubsets && array.AddEmpty(index + 1 - array.GetCount()) != kNotFound);
    }
    bool BuildCombinedSubsetVertexBuffer(uint32 index);
    void UpdateSkinningData();
    void CopyBuffers(const Array<GFXVertexBuffer*, kMemoryTagMeshes>& from, Array<GFXVertexBuffer*, kMemoryTagMeshes>& to, uint8 state);
    void CountMaterial(const GFXMaterial* material, int32 step);
    void SetSubsetBuffer(Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint8 format, uint8 state, uint32 index, GFXVertexBuffer* buffer);
    // Each colour becomes (colour & keep) | set, as packed values with red on top.
    void MaskSubsetVertexColors(uint32 index, uint32 keep, uint32 set);
    static void SetOverrideBit(OverriddenParams& params, uint16 bit, bool on);
    void SetOverriddenColor(uint32 index, uint32 OverriddenParams::*member, uint16 bit, uint32 color);
    void SetOverriddenLevel(uint32 index, float OverriddenParams::*value, float OverriddenParams::*factor, uint16 bit, float newValue, float newFactor);
    static void SetAdditionalUV(OverriddenParams& params, float* values, const float* given, uint32 count, uint16 bit, bool on);
    void SetEffectMapAdditionalUVOffset(uint32 index, uint32 map, float u, float v);
    void SetEffectMapAdditionalUVScale(uint32 index, uint32 map, float u, float v);
    void SetEffectMapAdditionalUVRotation(uint32 index, uint32 map, float centerU, float centerV, float angle);
    void LoadMesh(File& file);
    void LoadMaterials(File& file);
    // The colour or lightmap list: a count, then per entry a tag and a vertex buffer block.
    void LoadBufferEntries(File& file, bool section, Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint8 format, uint8 state);
    bool SaveBufferEntries(File& file, Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint32 subsets, const char* failure);
    void UpgradeBakedLighting();
    void ReleaseAll();

    uint32 iOptions = 0;
    uint8 iState = 0;
    uint8 iOpacity = 255;
    uint16 iMaterialsWithBit13 = 0;
    uint16 iMaterialsWithBit14 = 0;
    uint16 iLightMask = 1;
    uint16 iProjectorMask = 1;
    GFXMesh* pMesh = nullptr;
    GFXSkinningData* pSkinningData = nullptr;
    Array<GFXMaterial*, kMemoryTagMeshes> aMaterials;
    Array<OverriddenParams, kMemoryTagMeshes> aOverrides;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> aVertexColors;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> aLightmapUVs;
    GFXTexture* pLightmapTexture = nullptr;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> aFlatColors;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> aCombinedBuffers;
    Array<GFXIndexBuffer*, kMemoryTagMeshes> aCullingBuffers;
};
}
