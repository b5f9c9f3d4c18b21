#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Graphics/GFXEntityAnchor.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
class File;
class GFXTexture;
class ObjectModel;
class TerrainStreamReader;
struct ResourceRef;

// Instances of one texture (kind 0) or one object model (kind 1) spread over the chunks of its list.
// The layer parameters are kept and written; the drawing reads three of them (the billboards' alpha
// reference and their sway). The visible anchors are the instances of the last view, far to near.
class TerrainVegetationLayer
{
public:
    static constexpr uint8 kKindTexture = 0;
    static constexpr uint8 kKindModel = 1;
    static constexpr uint8 kFlagHidden = 0x02;
    static constexpr uint8 kFlagInReflections = 0x04;
    static constexpr uint8 kFlagInRefractions = 0x08;
    static constexpr uint32 kParameterCount = 16;
    // The fewest bytes a layer record can take, for bounding counts.
    static constexpr uint32 kSmallestRecord = 1 + 1 + 4 + 8 + 4 + 4 + 4 + 2;

    using MaskTable = IntegerHashTable<TerrainMaskMap, kMemoryTagTerrain>;

    TerrainVegetationLayer();
    ~TerrainVegetationLayer();
    TerrainVegetationLayer(const TerrainVegetationLayer&) = delete;
    TerrainVegetationLayer& operator=(const TerrainVegetationLayer&) = delete;

    [[nodiscard]] uint8 GetKind() const { return iKind; }
    [[nodiscard]] uint8 GetFlags() const { return iFlags; }
    void SetHidden(bool hidden) { iFlags = hidden ? iFlags | kFlagHidden : iFlags & ~kFlagHidden; }
    [[nodiscard]] uint8 GetTextureFilteringMode() const { return iTextureFilteringMode; }
    void SetTextureFilteringMode(uint8 mode) { iTextureFilteringMode = mode; }
    [[nodiscard]] uint32 GetMaxVisibleInstances() const { return iMaxVisibleInstances; }
    void SetMaxVisibleInstances(uint32 count) { iMaxVisibleInstances = count; }
    [[nodiscard]] GFXTexture* GetTexture() const { return pTexture; }
    [[nodiscard]] ObjectModel* GetObjectModel() const { return pObjectModel; }
    [[nodiscard]] uint32 GetColor() const { return iColor; }
    [[nodiscard]] const Vector2& GetSize() const { return vSize; }
    [[nodiscard]] float GetViewDistance() const { return fViewDistance; }
    // Parameters are numbered from 1, in their order in the record.
    [[nodiscard]] float GetParameter(uint32 number) const { return aParameters[number - 1]; }
    // The billboards' alpha reference (parameter 16, 0.7 by default) and their sway amplitude and
    // frequency (parameters 12 and 13: 0.2 and 1).
    [[nodiscard]] float GetAlphaReference() const { return GetParameter(16); }
    [[nodiscard]] float GetSwayAmplitude() const { return GetParameter(12); }
    [[nodiscard]] float GetSwayFrequency() const { return GetParameter(13); }
    [[nodiscard]] const Array<uint32, kMemoryTagTerrain>& GetChunks() const { return aChunks; }
    [[nodiscard]] const MaskTable& GetMasks() const { return oMasks; }
    [[nodiscard]] const String& GetName() const { return sName; }

    // The radius a drawn instance may reach from its position: the diagonal of a texture's size, the
    // bounding sphere of a model's mesh; false for a layer that has neither.
    [[nodiscard]] bool GetInstanceRadius(float& radius) const;
    [[nodiscard]] Array<GFXEntityAnchor, kMemoryTagTerrain>& GetVisibleAnchors() { return aVisibleAnchors; }
    [[nodiscard]] const Array<GFXEntityAnchor, kMemoryTagTerrain>& GetVisibleAnchors() const { return aVisibleAnchors; }

    bool Load(TerrainStreamReader& reader);
    bool Save(File& file);

    // The chunk left the terrain: it leaves the list with its mask, and the chunks after it keep
    // theirs under their new indices.
    void RemoveChunk(uint32 chunk);
    // A model layer's model's references, or a texture layer's texture, of `kind` (every kind for
    // 0x7FFFFFFF); with `loadedOnly`, only loaded resources. True when anything was appended.
    [[nodiscard]] bool SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool loadedOnly) const;

private:
    void LoadResource(const String& name);
    bool LoadChunks(TerrainStreamReader& reader);

    uint8 iKind = kKindTexture;
    uint8 iFlags = 0;
    uint8 iTextureFilteringMode = 1;
    GFXTexture* pTexture = nullptr;
    ObjectModel* pObjectModel = nullptr;
    uint32 iColor = 0x808080FFu;
    Vector2 vSize{1.0f, 1.0f};
    float fViewDistance = 0.0f;
    float aParameters[kParameterCount];
    Array<uint32, kMemoryTagTerrain> aChunks;
    MaskTable oMasks;
    Array<GFXEntityAnchor, kMemoryTagTerrain> aVisibleAnchors;
    uint32 iMaxVisibleInstances = 1000000;
    String sName;
};
}
