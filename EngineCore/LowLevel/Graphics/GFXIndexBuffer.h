#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXLiveList.h"

namespace Quorin::EngineCore
{
class File;

// Indices of 2 or 4 bytes, kept in engine memory and mirrored by a device buffer object.
class GFXIndexBuffer : public TaggedObject<kMemoryTagMeshes>, public RefCounter, public GFXBufferData
{
public:
    // `indexSize` 2 or 4; the buffer holds `count` zeroed indices, all of them drawn. `host` null, or
    // dynamic kind 2, keeps the indices in client memory only. `dataTag` is the indices' memory tag
    // (`kMemoryTagScriptValues` for a count a script chose).
    static bool Create(uint8 indexSize, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXIndexBuffer*& buffer,
                       const GFXBufferObjectHost* host, uint8 dataTag = kMemoryTagMeshes);
    // An empty buffer for `Load` to fill.
    static GFXIndexBuffer* Allocate(uint8 dataTag = kMemoryTagMeshes);
    // Written; older blocks, without marker and version, are read too.
    static constexpr uint8 kBlockVersion = 1;

    void Release() override;

    [[nodiscard]] uint8 GetIndexSize() const { return uint8(GetElementSize()); }
    [[nodiscard]] uint32 GetIndexCount() const { return GetCount(); }
    // The indices a draw uses, and the bound some draws keep below it; both at most the index count.
    [[nodiscard]] uint32 GetDrawCount() const { return iDrawCount; }
    void SetDrawCount(uint32 count) { iDrawCount = count < GetCount() ? count : GetCount(); }
    [[nodiscard]] uint32 GetSecondDrawCount() const { return iSecondDrawCount; }
    void SetSecondDrawCount(uint32 count) { iSecondDrawCount = count < GetCount() ? count : GetCount(); }
    bool Resize(uint32 count);
    // As for any buffer, and the index range follows the kind: 0 to 0xFFFFFFFF for a dynamic one.
    bool SetDynamic(uint8 kind);
    // A static buffer learns the range of its indices at each unlock; a dynamic one reports 0 to 0xFFFFFFFF.
    void Unlock();
    [[nodiscard]] uint32 GetMinIndex() const { return iMinIndex; }
    [[nodiscard]] uint32 GetMaxIndex() const { return iMaxIndex; }
    // The largest of the first `count` indices (0 for none).
    [[nodiscard]] uint32 FindMaxIndex(uint32 count) const;
    uint32 ReadIndex(uint32 position) const;
    // Into the locked range, which must start at index 0.
    void WriteIndex(uint32 position, uint32 index);
    // Indices 0 to count - 1 over the whole buffer; false, with nothing written, when it cannot be locked.
    bool WriteSequential();

    // The index buffer block. A block whose index size or count disagrees with the bytes present is
    // refused with a log line and leaves the buffer empty.
    bool Load(File& file, const GFXBufferObjectHost* host);
    bool Save(File& file);
    // `count` indices (0: to the source's end) from `source`, plus `offset` when given, converted to
    // this buffer's index size.
    bool CopyIndices(GFXIndexBuffer* source, uint32 sourceFirst, uint32 destinationFirst, uint32 count, const uint32* offset);
    // Takes 2-byte indices when every index fits (true then), and with `reorder` orders the triangles
    // for the vertex cache; the answer is false when either step could not be done.
    bool Optimize(bool reorder);

private:
    explicit GFXIndexBuffer(uint8 dataTag) : GFXBufferData(true, dataTag) { GFXLiveList<GFXIndexBuffer>::Notify(this, true); }
    ~GFXIndexBuffer() override { GFXLiveList<GFXIndexBuffer>::Notify(this, false); }

    void ComputeIndexRange();
    bool ReorderTriangles();

    uint32 iDrawCount = 0;
    uint32 iSecondDrawCount = 0;
    uint32 iMinIndex = 0;
    uint32 iMaxIndex = 0xFFFFFFFF;
};
}
