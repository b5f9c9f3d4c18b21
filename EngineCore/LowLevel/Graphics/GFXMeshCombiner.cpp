/*
 * Merges mesh instances into the mesh of one target instance. CanCombine refuses instances with a
 * skeleton, a lightmap texture or overrides of maps, colours or factors. Add takes a source apart
 * into one Part per subset; for each, ChooseSubset finds a matching target subset or makes one,
 * and AddSubset appends the transformed vertices, the vertex colours and the indices. Finish comes
 * after the last Add: it switches the buffers to static and computes the bounding volumes, which
 * adding leaves alone.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshCombiner.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kCombineTolerance = 1e-6f;
using Params = GFXMeshInstance::OverriddenParams;

// Covers the upper 3x3 part only, so translation plays no role. A uniform scale by 2 gives 8, and
// a mirroring transform gives a negative value.
float Determinant3(const Matrix44& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

bool HasUVTransform(const Params* params)
{
    if (!params)
        return false;
    bool rotated = false;
    for (float value : params->afUVRotation[0])
        rotated = rotated || value != 0.0f;
    return params->afUVOffset[0][0] != 0.0f || params->afUVOffset[0][1] != 0.0f || params->afUVScale[0][0] != 1.0f || params->afUVScale[0][1] != 1.0f ||
           rotated;
}

// Grows `buffer` by `count` elements, or makes it with `create` when there is none; false when the
// copy has nowhere to go.
template <typename Buffer, typename Create, typename Attach>
bool Grow(Buffer* buffer, uint32 count, Create&& create, Attach&& attach)
{
    if (buffer)
        return buffer->Resize(buffer->GetCount() + count);
    Buffer* created = nullptr;
    if (!create(created))
        return false;
    attach(created);
    // The new owner has to take its own reference in `attach`, as the one from creation is dropped
    // here.
    created->Release();
    return true;
}

// Swaps the first and third vertex of every triangle of [first, first + count) in a locked buffer.
void SwapTriangleCorners(GFXVertexBuffer* buffer, uint32 first, uint32 count)
{
    // Fewer than three vertices make no triangle, and a null buffer is allowed so that callers
    // need not test for missing colours.
    if (!buffer || count < 3 || !buffer->Lock(GFXBufferData::kLockReadWrite, first, count, GFXBufferData::kUploadRestart))
        return;
    const uint32 stride = buffer->GetStride();
    uint8* data = static_cast<uint8*>(buffer->GetLockedPointer());
    // Swapped byte by byte, so it works for any stride. Vertices 0, 1, 2 become 2, 1, 0, which
    // turns the triangle around; one or two vertices left over at the end stay put.
    for (uint32 v = 0; v + 2 < count; v += 3)
        for (uint32 byte = 0; byte < stride; ++byte)
            std::swap(data[uint64(v) * stride + byte], data[uint64(v + 2) * stride + byte]);
    buffer->Unlock();
}
}

// One subset of a source, with the material, colours and overrides its instance gives it. It only
// borrows the pointers and lives for one round of the loop in Add. Vertices are present by the
// time AddSubset sees it, but indices, colours and overrides may be null.
struct GFXMeshCombiner::Part
{
    GFXMeshSubset* pSubset;
    GFXVertexBuffer* pVertices;
    GFXIndexBuffer* pIndices;
    GFXVertexBuffer* pColors;
    GFXMaterial* pMaterial;
    const Params* pParams;
};

bool GFXMeshCombiner::CanCombine(const GFXMeshInstance& instance)
{
    const GFXMesh* mesh = instance.GetMesh();
    // Nothing stands in the way of an instance without a mesh; Add skips it.
    if (!mesh)
        return true;
    if ((mesh->GetFlags() & GFXMesh::kFlagSkeleton) || ((instance.GetState() & GFXMeshInstance::kStateLightmapTexture) && instance.GetLightmapTexture()))
        return false;
    if (!(instance.GetState() & GFXMeshInstance::kStateOverrides))
        return true;
    // Overrides refuse an instance only if they do something. UV scale and offset are not tested,
    // because AddSubset writes them into the texture coordinates.
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        const Params* params = instance.FindOverriddenParams(i);
        if (!params)
            continue;
        bool maps = false;
        for (GFXMapKind kind : params->aMapKinds)
            maps = maps || kind != GFXMapKind::kNone;
        // Or-ing the four colours tests all their low bytes at once: one that is not zero is
        // enough to refuse.
        const bool colors = (params->iEmissive | params->iAmbient | params->iDiffuse | params->iSpecular) & 0xFF;
        // The shininess factor is divided by 255 first; even a value of 1 gives about 0.0039 and
        // exceeds the tolerance.
        const bool factors = params->fOpacityFactor > kCombineTolerance || params->fOpacityThresholdFactor > kCombineTolerance ||
                             params->fEffectIntensityFactor > kCombineTolerance || params->iShininessFactor / 255.0f > kCombineTolerance ||
                             params->fFresnelFactor > kCombineTolerance;
        if (maps || colors || factors)
            return false;
    }
    return true;
}

int32 GFXMeshCombiner::ChooseSubset(const Part& part) const
{
    GFXMesh* mesh = oTarget.GetMesh();
    const uint32 count = part.pVertices->GetVertexCount();
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        const GFXMeshSubset* subset = mesh->GetSubset(i);
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        // Indexed and unindexed parts never share a subset, nor do parts with and without colours,
        // since one draws by index and the colours must run parallel to the vertices. The sum is
        // made in 64 bits so that it cannot wrap past the limit.
        if (vertices && vertices->GetFormat() == part.pVertices->GetFormat() && (subset->GetIndexBuffer() != nullptr) == (part.pIndices != nullptr) &&
            oTarget.GetSubsetMaterial(i) == part.pMaterial && (oTarget.GetSubsetVertexColorBuffer(i) != nullptr) == (part.pColors != nullptr) &&
            uint64(vertices->GetVertexCount()) + count < kMaxSubsetVertices)
            return int32(i);
    }
    // A part as large as the limit or larger still gets a subset of its own, for the limit only
    // governs joining. The result is -1 when no subset could be added.
    return mesh->AddSubset() ? int32(mesh->GetSubsetCount() - 1) : -1;
}

void GFXMeshCombiner::Add(const GFXMeshInstance& source, const Matrix44& transform)
{
    const GFXMesh* mesh = source.GetMesh();
    if (!mesh || !oTarget.GetMesh())
        return;
    // The same for all subsets of the source, so it is computed once.
    const float determinant = Determinant3(transform);
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        const Part part{subset,
                        subset->GetVertexBuffer(),
                        subset->GetIndexBuffer(),
                        source.GetSubsetVertexColorBuffer(i),
                        source.GetSubsetMaterial(i),
                        (source.GetState() & GFXMeshInstance::kStateOverrides) ? source.FindOverriddenParams(i) : nullptr};
        // Strips and fans cannot be appended to one another.
        if (part.pVertices && part.pVertices->GetVertexCount() && subset->GetPrimitiveType() == GFXMeshSubset::kTriangleList)
            AddSubset(part, transform, determinant);
    }
}

void GFXMeshCombiner::AddSubset(const Part& part, const Matrix44& transform, float determinant)
{
    const int32 chosen = ChooseSubset(part);
    if (chosen < 0)
        return;
    const uint32 index = uint32(chosen);
    GFXMeshSubset* target = oTarget.GetMesh()->GetSubset(index);
    // Set at once, because ChooseSubset compares materials when the next part looks for a subset.
    oTarget.SetSubsetMaterial(index, part.pMaterial);
    const GFXBufferObjectHost* host = GFXBufferData::GetDefaultHost();
    const uint32 count = part.pVertices->GetVertexCount();
    // Both starts must be taken before Grow enlarges the buffers; afterwards the counts would
    // include the new part.
    const uint32 firstVertex = target->GetVertexBuffer() ? target->GetVertexBuffer()->GetVertexCount() : 0;
    const uint32 firstIndex = target->GetIndexBuffer() ? target->GetIndexBuffer()->GetIndexCount() : 0;
    const uint8 format = part.pVertices->GetFormat();

    const bool vertices = Grow(
        target->GetVertexBuffer(), count,
        [&](GFXVertexBuffer*& made) { return GFXVertexBuffer::Create(format, GFXBufferData::kDynamicNone, 0, count, made, host); },
        [&](GFXVertexBuffer* made) { target->SetVertexBuffer(made); });
    GFXVertexBuffer* targetVertices = target->GetVertexBuffer();
    // Only the new range is locked, so the parts added earlier keep their coordinates.
    if (vertices && targetVertices->CopyVertices(part.pVertices, 0, firstVertex, count, &transform) && HasUVTransform(part.pParams) &&
        targetVertices->HasComponent(GFXVertexBuffer::kTexCoord0) &&
        targetVertices->Lock(GFXBufferData::kLockReadWrite, firstVertex, count, GFXBufferData::kUploadRestart))
    {
        for (uint32 v = 0; v < count; ++v)
        {
            Vector2& uv = *targetVertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
            // `v` counts from the start of the locked range. With scale 2 and offset 0.25, a
            // coordinate of 0.5 becomes 1.25.
            uv = Vector2(uv.x * part.pParams->afUVScale[0][0] + part.pParams->afUVOffset[0][0], uv.y * part.pParams->afUVScale[0][1] + part.pParams->afUVOffset[0][1]);
        }
        targetVertices->Unlock();
    }

    GFXVertexBuffer* targetColors = nullptr;
    if (part.pColors)
    {
        // Grown by the vertex count, not by the number of source colours, so that each colour
        // stays at the position of its vertex.
        const bool colors = Grow(
            oTarget.GetSubsetVertexColorBuffer(index), count,
            [&](GFXVertexBuffer*& made) { return GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicNone, 0, count, made, host); },
            [&](GFXVertexBuffer* made) { oTarget.SetSubsetVertexColorBuffer(index, made); });
        targetColors = colors ? oTarget.GetSubsetVertexColorBuffer(index) : nullptr;
        // The source may have fewer colours than vertices; copying `count` of them would then read
        // past its end.
        const uint32 copied = count < part.pColors->GetVertexCount() ? count : part.pColors->GetVertexCount();
        if (targetColors && copied)
            targetColors->CopyVertices(part.pColors, 0, firstVertex, copied, nullptr);
    }

    const uint32 indexCount = part.pIndices ? part.pIndices->GetIndexCount() : 0;
    const bool indices = indexCount && Grow(
        target->GetIndexBuffer(), indexCount,
        [&](GFXIndexBuffer*& made) { return GFXIndexBuffer::Create(part.pIndices->GetIndexSize(), GFXBufferData::kDynamicNone, 0, indexCount, made, host); },
        [&](GFXIndexBuffer* made) { target->SetIndexBuffer(made); });
    GFXIndexBuffer* targetIndices = indices ? target->GetIndexBuffer() : nullptr;
    // `firstVertex` goes along because the part's vertices now stand behind the earlier ones:
    // after 100 vertices, the part's index 0 means vertex 100.
    if (targetIndices)
        targetIndices->CopyIndices(part.pIndices, 0, firstIndex, indexCount, &firstVertex);

    // A mirroring transform turns the triangles around: their corners are swapped back.
    if (determinant < 0.0f)
    {
        if (targetIndices && indexCount >= 3 && targetIndices->Lock(GFXBufferData::kLockReadWrite, firstIndex, indexCount, GFXBufferData::kUploadRestart))
        {
            for (uint32 i = 0; i + 2 < indexCount; i += 3)
            {
                // Reads use positions in the whole buffer, writes positions in the locked range:
                // with firstIndex 300 and i = 3, the indices at 303 and 305 are read and written
                // back swapped at 3 and 5. The first one is kept aside, as the next line
                // overwrites it.
                const uint32 first = targetIndices->ReadIndex(firstIndex + i);
                targetIndices->WriteIndex(i, targetIndices->ReadIndex(firstIndex + i + 2));
                targetIndices->WriteIndex(i + 2, first);
            }
            targetIndices->Unlock();
        }
        else if (!part.pIndices)
        {
            // Without indices the vertices themselves change places, and the colours have to move
            // with them. With indices the swap above is enough, since a colour is found by the
            // same index as its vertex.
            SwapTriangleCorners(targetVertices, firstVertex, count);
            SwapTriangleCorners(targetColors, firstVertex, count);
        }
    }
    // A determinant away from 1 means the transform scales or mirrors, so the normals are brought
    // back to unit length: a scale by 2 gives 8, a mirror gives -1, and both differ from 1 by more
    // than the tolerance.
    if (std::fabs(determinant - 1.0f) >= kCombineTolerance && vertices && targetVertices->HasComponent(GFXVertexBuffer::kNormal) &&
        targetVertices->Lock(GFXBufferData::kLockReadWrite, firstVertex, count, GFXBufferData::kUploadRestart))
    {
        for (uint32 v = 0; v < count; ++v)
            targetVertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal)->Normalize();
        targetVertices->Unlock();
    }
}

void GFXMeshCombiner::Finish()
{
    GFXMesh* mesh = oTarget.GetMesh();
    if (!mesh)
        return;
    // The buffers were made with kDynamicNone while parts were being appended; now that they are
    // complete they become static, the target's colours included.
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        if (GFXVertexBuffer* vertices = subset->GetVertexBuffer())
            vertices->SetDynamic(GFXBufferData::kDynamicStatic);
        if (GFXIndexBuffer* indices = subset->GetIndexBuffer())
            indices->SetDynamic(GFXBufferData::kDynamicStatic);
        if (GFXVertexBuffer* colors = oTarget.GetSubsetVertexColorBuffer(i))
            colors->SetDynamic(GFXBufferData::kDynamicStatic);
    }
    // Done once for the finished mesh, since it goes through every vertex of every subset.
    mesh->UpdateBoundingVolumes();
}
}
