#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBatchIndices = 1024;
constexpr uint32 kBatchVertices = 512;
// A batch stays open while this many entries, less a margin of eight largest subsets, are free.
constexpr uint32 kBatchCeiling = 32768;
constexpr uint32 kBatchMargin = 8;
constexpr uint32 kFirstGrowth = 32768;

using Component = GFXVertexBuffer::Component;

template <typename Buffer>
void Make(Buffer*& buffer, uint8 formatOrSize, uint32 count)
{
    if (!buffer && Buffer::Create(formatOrSize, GFXBufferData::kDynamicDevice, 0, count, buffer, GFXBufferData::GetDefaultHost()))
        buffer->SetDrawCount(0);
}

template <typename Buffer>
void Drop(Buffer*& buffer)
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

// Room for `used + added` entries: the buffer grows to the first ceiling, then doubles; its fill level
// stays.
template <typename Buffer>
bool MakeRoom(Buffer& buffer, uint32 added)
{
    const uint32 used = buffer.GetDrawCount();
    const uint32 capacity = buffer.GetCount();
    if (uint64(used) + added <= capacity)
        return true;
    const uint64 grown = uint64(capacity) * 2 < kFirstGrowth + 2 ? kFirstGrowth : uint64(capacity) * 2;
    if (uint64(used) + added > grown || !buffer.Resize(uint32(grown)))
        return false;
    buffer.SetDrawCount(used);
    return true;
}

// How the device's model matrix carries vertices into world space.
struct Placement
{
    const Matrix44& mModel;
    bool bTranslationOnly = false;
    Vector3 oTranslation;
    bool bRenormalize = false;
    bool bMirror = false;

    explicit Placement(const Matrix44& model) : mModel(model)
    {
        const float* m = model.m;
        bTranslationOnly = m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f && m[6] == 0.0f && m[8] == 0.0f &&
                           m[9] == 0.0f && m[10] == 1.0f;
        if (bTranslationOnly)
        {
            const float w = std::fabs(m[15]) < 1e-6f ? 0.0f : 1.0f / m[15];
            oTranslation = Vector3(m[12] * w, m[13] * w, m[14] * w);
            return;
        }
        const float determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
        bRenormalize = std::fabs(determinant - 1.0f) >= 1e-6f;
        bMirror = determinant < 0.0f;
    }
    Vector3 Position(const Vector3& p) const { return bTranslationOnly ? p + oTranslation : mModel.TransformPoint(p); }
    Vector3 Normal(const Vector3& n) const
    {
        if (bTranslationOnly)
            return n;
        const Vector3 turned = mModel.TransformVector(n);
        const float length = turned.GetLength();
        return bRenormalize && length > 0.0f ? turned * (1.0f / length) : turned;
    }
};
}

bool Renderer::CreateBatchBuffers()
{
    Make(pBatchIndexBuffer, 2, kBatchIndices);
    if (GFXVertexBuffer::UsesReversedVertexLayouts())
    {
        Make(pBatchVertexBufferTNP, 17, kBatchVertices);
        Make(pBatchVertexBufferTCNP, 18, kBatchVertices);
    }
    else
    {
        Make(pBatchVertexBufferPNT, 1, kBatchVertices);
        Make(pBatchVertexBufferPNCT, 15, kBatchVertices);
    }
    return true;
}

void Renderer::DestroyBatchBuffers()
{
    Drop(pBatchIndexBuffer);
    Drop(pBatchVertexBufferPNT);
    Drop(pBatchVertexBufferPNCT);
    Drop(pBatchVertexBufferTNP);
    Drop(pBatchVertexBufferTCNP);
    pCurrentBatchVertexBuffer = nullptr;
    pCurrentBatchIndexBuffer = nullptr;
    bBatchOpen = false;
}

void Renderer::ResetBatch()
{
    if (pCurrentBatchIndexBuffer)
        pCurrentBatchIndexBuffer->SetDrawCount(0);
    if (pCurrentBatchVertexBuffer)
        pCurrentBatchVertexBuffer->SetDrawCount(0);
    pCurrentBatchIndexBuffer = nullptr;
    pCurrentBatchVertexBuffer = nullptr;
}

bool Renderer::AddToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale)
{
    bool added = false;
    return AppendToBatch(vertices, indices, colors, offset, scale, added);
}

bool Renderer::AppendToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale,
                             bool& added)
{
    added = false;
    if (!vertices || !pDevice)
        return false;
    if (!pCurrentBatchVertexBuffer)
    {
        GFXVertexBuffer* target = nullptr;
        switch (vertices->GetFormat())
        {
        case 1: target = colors ? pBatchVertexBufferPNCT : pBatchVertexBufferPNT; break;
        case 15: target = pBatchVertexBufferPNCT; break;
        case 17: target = colors ? pBatchVertexBufferTCNP : pBatchVertexBufferTNP; break;
        case 18: target = pBatchVertexBufferTCNP; break;
        default: break;
        }
        if (!target)
            return false;
        pCurrentBatchVertexBuffer = target;
        pCurrentBatchIndexBuffer = indices ? pBatchIndexBuffer : nullptr;
    }
    GFXVertexBuffer& batch = *pCurrentBatchVertexBuffer;
    GFXIndexBuffer* batchIndices = pCurrentBatchIndexBuffer;
    const Placement placement(pDevice->GetInputDatas().mModel);
    const bool expand = indices && !batchIndices;
    const uint32 sourceIndices = indices ? indices->GetDrawCount() : 0;
    const uint32 vertexCount = expand ? sourceIndices : vertices->GetVertexCount();
    const uint32 indexCount = indices && batchIndices ? sourceIndices : vertices->GetVertexCount();
    if (batchIndices && !MakeRoom(*batchIndices, indexCount))
        return false;
    const uint32 base = batch.GetDrawCount();
    if (MakeRoom(batch, vertexCount))
    {
        if (batchIndices && indexCount)
        {
            const uint32 used = batchIndices->GetDrawCount();
            if (batchIndices->Lock(GFXBufferData::kLockWrite, used, indexCount, used ? GFXBufferData::kUploadAppend : GFXBufferData::kUploadRestart))
            {
                // A mirrored subset is written backwards so that its triangles keep their facing.
                for (uint32 k = 0; k < indexCount; ++k)
                {
                    const uint32 from = placement.bMirror ? indexCount - 1 - k : k;
                    batchIndices->WriteIndex(k, base + (indices ? indices->ReadIndex(from) : from));
                }
                batchIndices->Unlock();
                batchIndices->SetDrawCount(used + indexCount);
            }
        }
        if (vertexCount && batch.Lock(GFXBufferData::kLockWrite, base, vertexCount, base ? GFXBufferData::kUploadAppend : GFXBufferData::kUploadRestart))
        {
            const bool normals = batch.HasComponent(Component::kNormal) && vertices->HasComponent(Component::kNormal);
            const bool texCoords = batch.HasComponent(Component::kTexCoord0) && vertices->HasComponent(Component::kTexCoord0);
            const bool batchColors = batch.HasComponent(Component::kColor);
            const GFXVertexBuffer* colorSource = colors && colors->HasComponent(Component::kColor) ? colors : nullptr;
            const bool moveUV = std::fabs(offset.x) >= 1e-6f || std::fabs(offset.y) >= 1e-6f || std::fabs(scale.x - 1.0f) >= 1e-6f ||
                                std::fabs(scale.y - 1.0f) >= 1e-6f;
            for (uint32 k = 0; k < vertexCount; ++k)
            {
                const uint32 source = expand ? indices->ReadIndex(placement.bMirror ? vertexCount - 1 - k : k) : k;
                if (source >= vertices->GetVertexCount())
                    continue;
                *batch.GetLockedComponent<Vector3>(k, Component::kPosition) = placement.Position(*vertices->GetComponent<Vector3>(source, Component::kPosition));
                if (normals)
                    *batch.GetLockedComponent<Vector3>(k, Component::kNormal) = placement.Normal(*vertices->GetComponent<Vector3>(source, Component::kNormal));
                if (batchColors)
                    *batch.GetLockedComponent<uint32>(k, Component::kColor) =
                        colorSource && source < colorSource->GetVertexCount() ? *colorSource->GetComponent<uint32>(source, Component::kColor) : 0xFFFFFFFFu;
                if (texCoords)
                {
                    const Vector2& uv = *vertices->GetComponent<Vector2>(source, Component::kTexCoord0);
                    *batch.GetLockedComponent<Vector2>(k, Component::kTexCoord0) = moveUV ? Vector2(uv.x * scale.x + offset.x, uv.y * scale.y + offset.y) : uv;
                }
            }
            batch.Unlock();
            batch.SetDrawCount(base + vertexCount);
        }
        added = true;
    }
    const uint32 indicesUsed = batchIndices ? batchIndices->GetDrawCount() : 0;
    return uint64(batch.GetDrawCount()) + kBatchMargin * uint64(iBatchVertexLimit) < kBatchCeiling &&
           uint64(indicesUsed) + kBatchMargin * uint64(iBatchLimit2) < kBatchCeiling;
}
}
