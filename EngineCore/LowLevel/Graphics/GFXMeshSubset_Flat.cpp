/*
 * Expands indexed vertices into buffers with one vertex per index, either beside the originals for
 * drawing or in their place. Both uses go through FillFlatBuffer, which copies whole vertices by
 * stride and so needs to know nothing of their layout. Flat buffers do not follow later changes by
 * themselves: BuildFlatVertexBuffer has to be called again.
 */
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore
{
// On failure `flat` may be left partly filled, and the caller must release it. With indices 0, 1,
// 2, 2, 1, 3 and a stride of 32, entry 3 copies from byte 64 to byte 96.
bool GFXMeshSubset::FillFlatBuffer(GFXVertexBuffer*& flat, GFXVertexBuffer* source) const
{
    if (!source)
    {
        HoldReference(flat, static_cast<GFXVertexBuffer*>(nullptr));
        return true;
    }
    const uint32 count = pIndexBuffer->GetIndexCount();
    // A buffer of the right count and layout is filled again, so that it follows the source's
    // current vertices (tangents computed since, say).
    if (flat && (flat == source || flat->GetVertexCount() != count || flat->GetFormat() != source->GetFormat()))
        HoldReference(flat, static_cast<GFXVertexBuffer*>(nullptr));
    // Reached with `flat` null when there was no buffer, when it did not fit, or when it was the
    // source itself, which filling would overwrite.
    if (!flat && !GFXVertexBuffer::Create(source->GetFormat(), source->GetDynamicKind(), 0, count, flat, GFXBufferData::GetDefaultHost()))
        return false;
    if (!count)
        return true;
    if (!source->Lock(GFXBufferData::kLockRead, 0, 0, 0))
        return false;
    if (!flat->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        source->Unlock();
        return false;
    }
    const uint32 stride = source->GetStride();
    const uint8* from = static_cast<const uint8*>(source->GetLockedPointer());
    uint8* to = static_cast<uint8*>(flat->GetLockedPointer());
    bool filled = true;
    for (uint32 i = 0; i < count && filled; ++i)
    {
        const uint32 index = pIndexBuffer->ReadIndex(i);
        // A bad index ends the loop instead of returning, so that both buffers are still unlocked.
        filled = index < source->GetVertexCount();
        if (filled)
            std::memcpy(to + uint64(i) * stride, from + uint64(index) * stride, stride);
    }
    flat->Unlock();
    source->Unlock();
    // Drawn in place of the source, so it skins and takes lightmaps as the source does.
    flat->SetSkinningInfluenceCount(source->GetSkinningInfluenceCount());
    flat->SetLargestSkinningJoint(source->GetLargestSkinningJoint());
    flat->SetLightmapCoordinateSet(source->GetLightmapCoordinateSet());
    return filled;
}

bool GFXMeshSubset::BuildFlatVertexBuffer()
{
    bool built;
    if (!pIndexBuffer)
    {
        // Without indices the flat buffers are the subset's own, held by a second reference and
        // not copied.
        HoldReference(pFlatVertexBuffer, pVertexBuffer);
        HoldReference(pFlatTangentBuffer, pTangentBuffer);
        built = true;
    }
    else
        built = FillFlatBuffer(pFlatVertexBuffer, pVertexBuffer) && FillFlatBuffer(pFlatTangentBuffer, pTangentBuffer);
    // Set before the result is tested, because DestroyFlatBuffers does nothing without the bit and
    // would leave a half-built pair.
    iFlags |= kFlagFlatBuffers;
    if (!built)
        DestroyFlatBuffers();
    return built;
}

bool GFXMeshSubset::RebuildVertexBufferFromIndices()
{
    if (iPrimitiveType != kTriangleList || !pIndexBuffer || !pVertexBuffer || !pVertexBuffer->GetVertexCount() ||
        !CheckIndices(pIndexBuffer, "Subset index buffer"))
        return false;
    // Whole vertices are copied whatever the format, so that no component is lost.
    GFXVertexBuffer* expanded = nullptr;
    // Works on a local pointer, so a failure here leaves the subset's members untouched.
    if (!FillFlatBuffer(expanded, pVertexBuffer))
    {
        HoldReference(expanded, static_cast<GFXVertexBuffer*>(nullptr));
        return false;
    }
    SetVertexBuffer(expanded);
    expanded->Release();
    // The old indices, the levels and the tangents all refer to vertices by their former numbers,
    // so none of them can stay.
    SetIndexBuffer(nullptr);
    RemoveAllLODs();
    DestroyTangentBuffer();
    // Both were built over the old numbering of the vertices.
    DestroyFlatBuffers();
    DestroyCullingTree();
    return true;
}

void GFXMeshSubset::DestroyFlatBuffers()
{
    if (!(iFlags & kFlagFlatBuffers))
        return;
    HoldReference(pFlatVertexBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    HoldReference(pFlatTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    iFlags &= ~kFlagFlatBuffers;
}
}
