#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"

namespace Quorin::EngineCore
{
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

    // `format` 1..21; the buffer holds `count` zeroed vertices, all of them drawn. `host` null, or
    // dynamic kind 2, keeps the vertices in client memory only.
    static bool Create(uint8 format, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXVertexBuffer*& buffer,
                       const GFXBufferObjectHost* host);
    // Bytes a vertex of `format` takes; 0 for a format outside the table.
    static uint8 GetFormatStride(uint8 format);

    void Release() override;

    uint8 GetFormat() const { return iFormat; }
    uint8 GetStride() const { return uint8(GetElementSize()); }
    uint32 GetVertexCount() const { return GetCount(); }
    // The vertices a draw without indices uses.
    uint32 GetDrawCount() const { return iDrawCount; }
    void SetDrawCount(uint32 count) { iDrawCount = count < GetCount() ? count : GetCount(); }
    // Byte offset of `component` inside a vertex, -1 when the format has none.
    int8 GetComponentOffset(Component component) const { return aComponentOffsets[component]; }
    // The texture-coordinate set (0..2) that holds lightmap coordinates.
    uint8 GetLightmapCoordinateSet() const { return iLightmapSet; }
    bool Resize(uint32 count);

private:
    GFXVertexBuffer() : GFXBufferData(false, kMemoryTagMeshes) {}
    ~GFXVertexBuffer() override = default;

    uint8 iFormat = 0;
    uint8 iLightmapSet = 0;
    uint32 iDrawCount = 0;
    int8 aComponentOffsets[kComponentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
}
