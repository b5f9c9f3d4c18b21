/*
 * Holds the buffers of one mesh part by counted references and keeps bits of iFlags in step with
 * which optional parts are present. The setters change pointer and bit together, and Clear drops
 * everything held, which is also where Copy begins. The level choice, box, degenerate test and
 * joint count read the buffers without altering them. Joint entries start as bare keys and get
 * their indices from BindJoints, so unbound joints are worth counting only after it has run. The
 * culling tree is built on request from the buffers held at that moment.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <utility>

namespace Quorin::EngineCore
{
// The primitive type and the box keep their values. The destructor runs this too, so it must also
// work on a subset that never held anything.
void GFXMeshSubset::Clear()
{
    SetVertexBuffer(nullptr);
    SetIndexBuffer(nullptr);
    // Released whatever the flag says, unlike in DestroyFlatBuffers, which returns early when
    // kFlagFlatBuffers is clear.
    HoldReference(pFlatVertexBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    HoldReference(pFlatTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    iFlags &= ~kFlagFlatBuffers;
    DestroyTangentBuffer();
    RemoveAllLODs();
    aJointInfos.RemoveAll(true);
    iFlags &= ~kFlagSkinned;
    DestroyCullingTree();
}

// Flat buffers and a culling tree made from the previous vertices are left as they are, so a
// caller that swaps vertices has to drop or rebuild them, as RebuildVertexBufferFromIndices does.
void GFXMeshSubset::SetVertexBuffer(GFXVertexBuffer* buffer) { HoldReference(pVertexBuffer, buffer); }

void GFXMeshSubset::SetIndexBuffer(GFXIndexBuffer* buffer)
{
    HoldReference(pIndexBuffer, buffer);
    iFlags = buffer ? iFlags | kFlagIndexed : iFlags & ~kFlagIndexed;
}

void GFXMeshSubset::DestroyTangentBuffer()
{
    HoldReference(pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    iFlags &= ~kFlagTangents;
}

void GFXMeshSubset::AddLOD(GFXIndexBuffer* buffer, float threshold)
{
    // The reference is taken only once the entry is stored, so a failed insertion leaves the
    // caller's count untouched. Entries stay in call order, and GetLODIndexBuffer needs them by
    // falling threshold.
    if (!buffer || aLODs.Add({buffer, threshold}) == kNotFound)
        return;
    buffer->AddRef();
    iFlags |= kFlagLODs;
}

void GFXMeshSubset::SetLOD(uint32 position, GFXIndexBuffer* buffer, float threshold)
{
    if (position >= aLODs.GetCount())
        return;
    // A null buffer empties the slot but keeps its place and threshold, so the loops that release,
    // measure or save levels test the pointer first.
    HoldReference(aLODs[position].pIndexBuffer, buffer);
    aLODs[position].fThreshold = threshold;
    if (buffer)
        iFlags |= kFlagLODs;
}

void GFXMeshSubset::RemoveAllLODs()
{
    for (GFXLODInfo& lod : aLODs)
        if (lod.pIndexBuffer)
            lod.pIndexBuffer->Release();
    aLODs.RemoveAll(true);
    iFlags &= ~kFlagLODs;
}

// With thresholds 100, 50 and 20, a value of 100 or more keeps the base indices, 60 gives the
// first level, 20 gives the second because equality stops the walk, and 10 gives the third.
GFXIndexBuffer* GFXMeshSubset::GetLODIndexBuffer(float value) const
{
    GFXIndexBuffer* buffer = pIndexBuffer;
    if (!(iFlags & kFlagLODs))
        return buffer;
    for (const GFXLODInfo& lod : aLODs)
    {
        if (lod.fThreshold <= value)
            break;
        buffer = lod.pIndexBuffer;
    }
    return buffer;
}

void GFXMeshSubset::AddJointInfo(uint32 key)
{
    // The entry stays at kNoJoint until BindJoints finds its key in a skeleton.
    if (aJointInfos.Add({key, kNoJoint}) != kNotFound)
        iFlags |= kFlagSkinned;
}

void GFXMeshSubset::BindJoints(const GFXSkeleton* skeleton)
{
    if (!skeleton || !(iFlags & kFlagSkinned))
        return;
    // Every entry a vertex's joint byte can name is bound, the 256th included: walking only the low
    // 8 bits of the count would leave a 256-entry table wholly unbound.
    const uint32 count = aJointInfos.GetCount() < kVertexJoints ? aJointInfos.GetCount() : kVertexJoints;
    // A key the skeleton lacks becomes 255 (none): an index kept from an earlier skeleton would name
    // one of its joints that this skeleton does not have.
    for (uint32 i = 0; i < count; ++i)
        aJointInfos[i].iJointIndex = skeleton->GetJointIndex(aJointInfos[i].iKey);
}

// Marks the joint bytes that carry weight, then tests the marks against the table. With three
// bound entries and weighted bytes 0, 2 and 5, the result is 1 and `first` is 5. When the result
// is 0, `first` is not written.
uint32 GFXMeshSubset::CountUnboundWeightedJoints(uint32& first) const
{
    if (!(iFlags & kFlagSkinned) || !pVertexBuffer || !pVertexBuffer->HasComponent(GFXVertexBuffer::kWeights) ||
        !pVertexBuffer->HasComponent(GFXVertexBuffer::kIndices))
        return 0;
    bool used[kVertexJoints] = {};
    for (uint32 v = 0; v < pVertexBuffer->GetVertexCount(); ++v)
    {
        const uint8* weights = pVertexBuffer->GetComponent<uint8>(v, GFXVertexBuffer::kWeights);
        const uint8* joints = pVertexBuffer->GetComponent<uint8>(v, GFXVertexBuffer::kIndices);
        // A slot of zero weight has no influence, so its joint byte is ignored. The old mark is
        // kept so that a later zero weight cannot erase it.
        for (uint32 slot = 0; slot < 4; ++slot)
            used[joints[slot]] = used[joints[slot]] || weights[slot];
    }
    uint32 count = 0;
    // Walking upwards makes the first hit the lowest; later hits only raise the count.
    for (uint32 j = 0; j < kVertexJoints; ++j)
        if (used[j] && (j >= aJointInfos.GetCount() || aJointInfos[j].iJointIndex == kNoJoint))
            first = count++ ? first : j;
    return count;
}

bool GFXMeshSubset::ComputeBoundingBox()
{
    // Without positions there is nothing to measure: the present box is kept and the call still
    // succeeds.
    if (!pVertexBuffer || !pVertexBuffer->HasComponent(GFXVertexBuffer::kPosition))
        return true;
    // Starts inside out, so that the first vertex merged sets both corners.
    Box box(Vector3(9999999.0f, 9999999.0f, 9999999.0f), Vector3(-9999999.0f, -9999999.0f, -9999999.0f));
    for (uint32 v = 0; v < pVertexBuffer->GetVertexCount(); ++v)
    {
        const Vector3& p = *pVertexBuffer->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition);
        box.Merge(Box(p, p));
    }
    oBox = box;
    return true;
}

bool GFXMeshSubset::CreateSequentialIndexBuffer()
{
    if (pIndexBuffer)
        return true;
    const uint32 count = pVertexBuffer ? pVertexBuffer->GetVertexCount() : 0;
    GFXIndexBuffer* buffer = nullptr;
    // The largest index is count - 1: 65535 vertices end at index 65534 and fit two bytes, while
    // 65536 or more take four.
    if (!count || !GFXIndexBuffer::Create(count < 65536 ? 2 : 4, GFXBufferData::kDynamicStatic, 0, count, buffer, GFXBufferData::GetDefaultHost()))
        return false;
    // A buffer left unfilled would draw every triangle from vertex 0.
    const bool filled = buffer->WriteSequential();
    if (filled)
        SetIndexBuffer(buffer);
    // SetIndexBuffer took its own reference, so this gives up the one from creation; after a
    // failed fill it is the only one.
    buffer->Release();
    return filled;
}

void GFXMeshSubset::UpdateNonDegenerateFlag()
{
    // Holds until a triangle disproves it, so a subset without positions or without one whole
    // triangle keeps the bit.
    iFlags |= kFlagNonDegenerate;
    if (!pVertexBuffer || !pVertexBuffer->HasComponent(GFXVertexBuffer::kPosition))
        return;
    const uint32 vertexCount = pVertexBuffer->GetVertexCount();
    const uint32 count = pIndexBuffer ? pIndexBuffer->GetIndexCount() : vertexCount;
    // Leftover corners are ignored: with 8 indices, triangles start at 0 and 3 only.
    for (uint32 t = 0; t + 3 <= count; t += 3)
    {
        Vector3 corners[3];
        for (uint32 c = 0; c < 3; ++c)
        {
            const uint32 v = pIndexBuffer ? pIndexBuffer->ReadIndex(t + c) : t + c;
            // An index past the vertices gets a default vector instead of a read outside the
            // buffer.
            corners[c] = v < vertexCount ? *pVertexBuffer->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition) : Vector3();
        }
        if (Math::ComputePolygonArea(corners, 3) < 0.000001f)
        {
            iFlags &= ~kFlagNonDegenerate;
            return;
        }
    }
}

namespace
{
// A new buffer of the same format and dynamic kind holding the same vertices; null for none.
GFXVertexBuffer* CopyOf(GFXVertexBuffer* from)
{
    // The caller owns the returned reference and releases it once a member holds the copy.
    GFXVertexBuffer* copy = nullptr;
    if (!from || !GFXVertexBuffer::Create(from->GetFormat(), from->GetDynamicKind(), 0, from->GetVertexCount(), copy, GFXBufferData::GetDefaultHost()))
        return nullptr;
    if (from->GetVertexCount())
        copy->CopyVertices(from, 0, 0, 0, nullptr);
    return copy;
}
}

bool GFXMeshSubset::Copy(const GFXMeshSubset* source)
{
    if (!source)
        return false;
    // This empties the subset before anything is read from `source`, which therefore has to be a
    // different subset.
    Clear();
    // LODs and the culling tree stay with the source.
    iFlags = source->iFlags & ~(kFlagCullingTree | kFlagLODs);
    iPrimitiveType = source->iPrimitiveType;
    oBox = source->oBox;
    aJointInfos.Copy(source->aJointInfos);
    const GFXBufferObjectHost* host = GFXBufferData::GetDefaultHost();
    if (GFXIndexBuffer* from = source->pIndexBuffer)
    {
        GFXIndexBuffer* copy = nullptr;
        if (GFXIndexBuffer::Create(from->GetIndexSize(), from->GetDynamicKind(), 0, from->GetIndexCount(), copy, host))
        {
            if (from->GetIndexCount())
                copy->CopyIndices(from, 0, 0, 0, nullptr);
            SetIndexBuffer(copy);
            copy->Release();
        }
    }
    // These two come before the flat buffers, because a shared flat buffer must point at the new
    // copies made here.
    for (GFXVertexBuffer* GFXMeshSubset::*slot : {&GFXMeshSubset::pVertexBuffer, &GFXMeshSubset::pTangentBuffer})
        if (GFXVertexBuffer* copy = CopyOf(source->*slot))
        {
            HoldReference(this->*slot, copy);
            copy->Release();
        }
    // The bit came over with the source's flags and must not outlive a missing buffer.
    if (!pTangentBuffer)
        iFlags &= ~kFlagTangents;
    // A flat buffer that is the source's own buffer stays shared with the copy's own.
    constexpr std::pair<GFXVertexBuffer* GFXMeshSubset::*, GFXVertexBuffer* GFXMeshSubset::*> kFlats[] = {
        {&GFXMeshSubset::pFlatVertexBuffer, &GFXMeshSubset::pVertexBuffer}, {&GFXMeshSubset::pFlatTangentBuffer, &GFXMeshSubset::pTangentBuffer}};
    for (const auto& [flat, own] : kFlats)
    {
        GFXVertexBuffer* from = source->*flat;
        if (from && from == source->*own)
            HoldReference(this->*flat, this->*own);
        else if (GFXVertexBuffer* copy = CopyOf(from))
        {
            HoldReference(this->*flat, copy);
            copy->Release();
        }
    }
    if (!pFlatVertexBuffer && !pFlatTangentBuffer)
        iFlags &= ~kFlagFlatBuffers;
    return true;
}

bool GFXMeshSubset::BuildCullingTree(uint32 maxDepth)
{
    // The old tree goes first, so a failed build leaves no tree and the bit clear.
    DestroyCullingTree();
    GFXCullingTree* tree = QUORIN_NEW(GFXCullingTree, kMemoryTagMeshes);
    if (!tree)
        return false;
    if (!tree->Build(pVertexBuffer, pIndexBuffer, maxDepth))
    {
        Memory::Delete(tree, kMemoryTagMeshes);
        return false;
    }
    pCullingTree = tree;
    iFlags |= kFlagCullingTree;
    return true;
}

void GFXMeshSubset::DestroyCullingTree()
{
    Memory::Delete(pCullingTree, kMemoryTagMeshes);
    pCullingTree = nullptr;
    iFlags &= ~kFlagCullingTree;
}

uint32 GFXMeshSubset::GetDataSize() const
{
    // Summed in 64 bits and capped, so that a total past 32 bits reports the maximum instead of
    // wrapping to a small number. Flat buffers and the culling tree are not counted.
    uint64 size = 0;
    if (pIndexBuffer)
        size += uint64(pIndexBuffer->GetIndexCount()) * pIndexBuffer->GetIndexSize();
    for (const GFXVertexBuffer* buffer : {pVertexBuffer, pTangentBuffer})
        if (buffer)
            size += uint64(buffer->GetVertexCount()) * buffer->GetStride();
    if (iFlags & kFlagLODs)
        for (const GFXLODInfo& lod : aLODs)
            if (lod.pIndexBuffer)
                size += uint64(lod.pIndexBuffer->GetIndexCount()) * lod.pIndexBuffer->GetIndexSize();
    return size > 0xFFFFFFFF ? 0xFFFFFFFF : uint32(size);
}
}
