#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXLiveList.h"

namespace Quorin::EngineCore
{
class File;
class Matrix44;

// Vertices of one of 21 fixed layouts, kept in engine memory and mirrored by a device buffer object.
class GFXVertexBuffer : public TaggedObject<kMemoryTagMeshes>, public RefCounter, public GFXBufferData
{
public:
    enum Component : uint32
    {
        kPosition,
        kNormal,
        kTexCoord0,
        kTexCoord1,
        kTexCoord2,
        kColor,
        kWeights,
        kIndices,
        kTangent,
        kComponentCount
    };
    static constexpr uint8 kFirstFormat = 1;
    static constexpr uint8 kLastFormat = 21;
    // Written; versions 0 to 3 are read.
    static constexpr uint8 kBlockVersion = 3;
    static constexpr uint8 kMaxInfluences = 4;

    // `format` 1..21; the buffer holds `count` zeroed vertices, all of them drawn. `host` null, or
    // dynamic kind 2, keeps the vertices in client memory only. `dataTag` is the vertices' memory tag
    // (`kMemoryTagScriptValues` for a count a script chose).
    static bool Create(uint8 format, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXVertexBuffer*& buffer,
                       const GFXBufferObjectHost* host, uint8 dataTag = kMemoryTagMeshes);
    // An empty buffer (no format, no vertices) for `Load` to fill.
    static GFXVertexBuffer* Allocate(uint8 dataTag = kMemoryTagMeshes);
    // Bytes a vertex of `format` takes; 0 for a format outside the table.
    [[nodiscard]] static uint8 GetFormatStride(uint8 format);
    [[nodiscard]] static int8 GetFormatOffset(uint8 format, Component component);

    // The largest number of skinning weights a vertex keeps after loading, clamped to 1..4.
    static void SetMaxSkinningInfluences(uint8 count);
    [[nodiscard]] static uint8 GetMaxSkinningInfluences();
    // Loaded blocks take the position-last layouts (6 to 16, 1 to 17) while this is set.
    static void SetUsesReversedVertexLayouts(bool reversed);
    static bool UsesReversedVertexLayouts();
    // Brings four weights to a sum of 255 one unit at a time; false for a zero sum.
    static bool NormalizeSkinningWeights(uint8 (&weights)[4]);

    void Release() override;

    [[nodiscard]] uint8 GetFormat() const { return iFormat; }
    [[nodiscard]] uint8 GetStride() const { return uint8(GetElementSize()); }
    [[nodiscard]] uint32 GetVertexCount() const { return GetCount(); }
    // The vertices a draw without indices uses.
    [[nodiscard]] uint32 GetDrawCount() const { return iDrawCount; }
    void SetDrawCount(uint32 count) { iDrawCount = count < GetCount() ? count : GetCount(); }
    // Byte offset of `component` inside a vertex, -1 when the format has none.
    [[nodiscard]] int8 GetComponentOffset(Component component) const { return aComponentOffsets[component]; }
    // The texture-coordinate set (0..2) that holds lightmap coordinates.
    [[nodiscard]] uint8 GetLightmapCoordinateSet() const { return iLightmapSet; }
    void SetLightmapCoordinateSet(uint8 set) { iLightmapSet = set; }
    bool Resize(uint32 count);

    // The vertex buffer block. A block whose counts, format or stride disagree with each other or with
    // the bytes present is refused with a log line and leaves the buffer empty.
    bool Load(File& file, const GFXBufferObjectHost* host);
    bool Save(File& file);

    // Moves every component into the layout of `format` (6 to 16, 1 to 17 only).
    bool ConvertFormat(uint8 format);
    // `count` vertices from `source` (whose format may differ); positions as points and normals as
    // directions through `transform` when given. False without a source or when a range is refused.
    bool CopyVertices(GFXVertexBuffer* source, uint32 sourceFirst, uint32 destinationFirst, uint32 count, const Matrix44* transform);
    // Two vertices of the locked buffer equal within the welding tolerances.
    [[nodiscard]] bool Compare(uint32 a, uint32 b) const;
    // The float words of the layout (colours excepted) to 16.16 fixed point, or back to floats; nothing
    // when the buffer already holds the asked form. False when its vertices cannot be locked.
    bool ConvertToFixedPoint(bool toFixed);
    [[nodiscard]] bool IsFixedPoint() const { return iFlags & kFlagFixedPoint; }
    // Whether some vertex colour is not black, and whether some alpha is not opaque; both false
    // without colours.
    void ScanVertexColors(bool& color, bool& alpha);

    [[nodiscard]] uint8 GetSkinningInfluenceCount() const { return iInfluenceCount; }
    void SetSkinningInfluenceCount(uint8 count) { iInfluenceCount = count < kMaxInfluences ? count : kMaxInfluences; }
    // Scans the weights: the influence count, and the largest joint number a weighted slot names.
    void ComputeSkinningInfluenceCount();
    // Joint numbers come from content: a program skins on the GPU only when the skeleton's matrices
    // cover them all. 0 for a buffer never scanned (one the engine fills itself).
    [[nodiscard]] uint8 GetLargestSkinningJoint() const { return iLargestJoint; }
    void SetLargestSkinningJoint(uint8 joint) { iLargestJoint = joint; }
    // Keeps the `maximum` heaviest weights of each vertex, sorted heaviest first.
    void LimitSkinningInfluences(uint8 maximum);

    // The component of vertex `index` of the engine copy, for reading.
    template <typename T>
    [[nodiscard]] const T* GetComponent(uint32 index, Component component) const
    {
        return reinterpret_cast<const T*>(GetData() + uint64(index) * GetStride() + aComponentOffsets[component]);
    }
    [[nodiscard]] bool HasComponent(Component component) const { return aComponentOffsets[component] >= 0; }
    // A position or normal of the engine copy, whichever number form it holds; zero when the format
    // has none.
    [[nodiscard]] Vector3 ReadVector(uint32 index, Component component) const;
    // The component of vertex `index` in the locked range (which starts at vertex 0).
    template <typename T>
    [[nodiscard]] T* GetLockedComponent(uint32 index, Component component) const
    {
        return reinterpret_cast<T*>(static_cast<uint8*>(GetLockedPointer()) + uint64(index) * GetStride() + aComponentOffsets[component]);
    }

private:
    explicit GFXVertexBuffer(uint8 dataTag) : GFXBufferData(false, dataTag) { GFXLiveList<GFXVertexBuffer>::Notify(this, true); }
    ~GFXVertexBuffer() override { GFXLiveList<GFXVertexBuffer>::Notify(this, false); }

    void SetFormat(uint8 format);
    // The quantised body of a block of `version`, whose size the caller has checked.
    void LoadQuantized(File& file, uint8 version);
    // False when the format or the precision asks for the raw form.
    bool SaveQuantized(File& file);

    static constexpr uint8 kFlagFixedPoint = 0x2;

    uint8 iFormat = 0;
    uint8 iFlags = 0;
    uint8 iInfluenceCount = kMaxInfluences;
    uint8 iLargestJoint = 0;
    uint8 iLightmapSet = 0;
    uint32 iDrawCount = 0;
    int8 aComponentOffsets[kComponentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
}
