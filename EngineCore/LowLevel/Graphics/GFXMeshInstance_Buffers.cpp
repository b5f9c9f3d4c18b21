/*
 * Manages the vertex and index buffers a mesh instance holds on top of its mesh: vertex colours,
 * lightmap coordinates and the data derived from them. The arrays are indexed by mesh subset, and
 * bits in iState record which kinds are in use. GetSubsetVertexBuffer merges the sources into one
 * buffer on first need, while flat colours and culling buffers need their build methods called
 * first. Merged buffers hold copies, so after a change to the subset's vertices
 * SubsetVerticesChanged has to drop them. CleanUpBakedLighting discards what the materials do not
 * use, and CopyFrom duplicates the source buffers but shares mesh and materials.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXBakedLighting.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kCullingTreeDepth = 16;

// A missing host or a missing capability callback counts as no multitexturing, and the merged
// layout then leaves out both the second set and the lightmap set.
bool HasMultiTexture()
{
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    return host && host->pfnGetCaps && host->pfnGetCaps(host->pDevice).bMultiTexture;
}

// The layout of a merged buffer: with a second coordinate set, with skinning, with a lightmap.
uint8 GetCombinedFormat(bool secondSet, bool skinned, bool lightmap)
{
    // The result depends on how many coordinate sets are needed, not on their purpose. A second
    // set without a lightmap and a lightmap without a second set both give 8 unskinned and 13
    // skinned, while having both gives 11 or 14.
    if (secondSet)
        return skinned ? (lightmap ? 14 : 13) : (lightmap ? 11 : 8);
    if (skinned)
        return lightmap ? 13 : 12;
    if (lightmap)
        return 8;
    return GFXVertexBuffer::UsesReversedVertexLayouts() ? 18 : 15;
}

uint32 SmallerCount(uint32 a, uint32 b) { return a < b ? a : b; }

// Blending modes that use the lightmap.
bool UsesLightmap(const GFXMaterial* m)
{
    return m && (m->GetFlags() & GFXMaterial::kFlagBakedLighting) && GFXBakedLighting::UsesLightmap(m->GetBlendingMode());
}
}

// Returns the merged buffer when the subset has instance colours or an active lightmap, and the
// mesh's own buffer otherwise. If merging fails the own buffer is still returned, so the geometry
// stays available without the extra data. The result is null only for a missing mesh, a bad index
// or a subset without vertices.
GFXVertexBuffer* GFXMeshInstance::GetSubsetVertexBuffer(uint32 index)
{
    if (!pMesh || index >= pMesh->GetSubsetCount())
        return nullptr;
    GFXVertexBuffer* own = pMesh->GetSubset(index)->GetVertexBuffer();
    // Coordinates alone are not enough: both state bits must be set as well, so an instance
    // without a lightmap texture does not pay for a merge on that account.
    const bool lightmapped = (iState & kStateLightmapUVs) && (iState & kStateLightmapTexture) && GetSubsetLightmapUVBuffer(index);
    if (own && (GetSubsetVertexColorBuffer(index) || lightmapped))
    {
        if (!GetCombinedSubsetVertexBuffer(index))
            BuildCombinedSubsetVertexBuffer(index);
        if (GFXVertexBuffer* combined = GetCombinedSubsetVertexBuffer(index))
            return combined;
    }
    return own;
}

// Expects a valid mesh, an index in range and a subset with its own vertex buffer, all of which
// GetSubsetVertexBuffer checks before calling. The layout is chosen first, then the own vertices,
// the colours and the lightmap coordinates are written into it in turn.
bool GFXMeshInstance::BuildCombinedSubsetVertexBuffer(uint32 index)
{
    GFXVertexBuffer* own = pMesh->GetSubset(index)->GetVertexBuffer();
    const bool multiTexture = HasMultiTexture();
    const bool secondSet = own->HasComponent(GFXVertexBuffer::kTexCoord1) && multiTexture;
    const bool skinned = own->HasComponent(GFXVertexBuffer::kWeights);
    GFXVertexBuffer* lightmap = GetSubsetLightmapUVBuffer(index);
    const bool withLightmap = lightmap && multiTexture;
    const uint32 count = own->GetVertexCount();
    GFXVertexBuffer* combined = nullptr;
    if (!GrowTo(aCombinedBuffers, index) ||
        !GFXVertexBuffer::Create(GetCombinedFormat(secondSet, skinned, withLightmap), GFXBufferData::kDynamicStatic, 0, count, combined,
                                 GFXBufferData::GetDefaultHost()))
        return false;
    if (skinned)
    {
        combined->SetSkinningInfluenceCount(own->GetSkinningInfluenceCount());
        combined->SetLargestSkinningJoint(own->GetLargestSkinningJoint());
    }
    // The own vertices go in first, so that where both sources supply a colour the instance's one,
    // copied next, is what remains.
    combined->CopyVertices(own, 0, 0, count, nullptr);
    // The colour buffer may be shorter than the mesh: with 100 vertices and 80 colours only the
    // first 80 are taken.
    if (GFXVertexBuffer* colors = GetSubsetVertexColorBuffer(index))
        combined->CopyVertices(colors, 0, 0, SmallerCount(count, colors->GetVertexCount()), nullptr);
    // The lightmap goes into the first free set. With sets 0 and 1 taken by the mesh it becomes
    // set 2, otherwise set 1; this number must agree with the target component chosen below.
    const uint8 set = secondSet ? 2 : 1;
    const uint32 covered = withLightmap ? SmallerCount(count, lightmap->GetVertexCount()) : 0;
    if (covered && lightmap->Lock(GFXBufferData::kLockRead, 0, covered, 0))
    {
        if (combined->Lock(GFXBufferData::kLockReadWrite, 0, covered, GFXBufferData::kUploadRestart))
        {
            const GFXVertexBuffer::Component target = secondSet ? GFXVertexBuffer::kTexCoord2 : GFXVertexBuffer::kTexCoord1;
            for (uint32 v = 0; v < covered; ++v)
                *combined->GetLockedComponent<Vector2>(v, target) = *lightmap->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
            combined->Unlock();
            combined->SetLightmapCoordinateSet(set);
        }
        lightmap->Unlock();
    }
    // The entry takes over the reference from Create without releasing an older one, so it must be
    // empty on entry. GetSubsetVertexBuffer calls this only in that case.
    aCombinedBuffers[index] = combined;
    return true;
}

// The merged buffer is just dropped, since the next GetSubsetVertexBuffer call builds it again. A
// flat colour buffer has no such rebuild on demand, so it is refreshed at once if one existed.
void GFXMeshInstance::SubsetVerticesChanged(uint32 index)
{
    ReleaseEntry(aCombinedBuffers, index);
    if (GetFlatVertexColorBuffer(index))
        BuildFlatVertexColorBuffer(index);
}

void GFXMeshInstance::MeshVerticesChanged()
{
    // The two arrays grow independently, so the larger count is needed to reach every entry: 3
    // merged and 5 flat entries mean 5 passes.
    const uint32 count = aCombinedBuffers.GetCount() > aFlatColors.GetCount() ? aCombinedBuffers.GetCount() : aFlatColors.GetCount();
    for (uint32 i = 0; i < count; ++i)
        SubsetVerticesChanged(i);
}

// Expands the colours to one per index instead of one per vertex, so that element i is the colour
// of the vertex that index i refers to. Indices 0, 1, 2, 2, 1, 3 turn 4 colours into 6.
bool GFXMeshInstance::BuildFlatVertexColorBuffer(uint32 index)
{
    GFXVertexBuffer* colors = GetSubsetVertexColorBuffer(index);
    if (!colors || !pMesh || index >= pMesh->GetSubsetCount() || !GrowTo(aFlatColors, index))
        return false;
    const GFXIndexBuffer* indices = pMesh->GetSubset(index)->GetIndexBuffer();
    if (!indices)
    {
        // Without indices the colours are already in drawing order, so the entry refers to the
        // source buffer itself rather than a copy.
        HoldReference(aFlatColors[index], colors);
        iState |= kStateFlatColors;
        return true;
    }
    GFXVertexBuffer*& flat = aFlatColors[index];
    // An entry that refers to the source must not be reused, because the loop below would
    // overwrite the colours it reads from. A differing size also forces a new buffer.
    if (flat && (flat == colors || flat->GetVertexCount() != indices->GetIndexCount()))
        HoldReference(flat, static_cast<GFXVertexBuffer*>(nullptr));
    if (!flat && !GFXVertexBuffer::Create(colors->GetFormat(), colors->GetDynamicKind(), 0, indices->GetIndexCount(), flat,
                                          GFXBufferData::GetDefaultHost()))
        return false;
    const uint32 indexCount = indices->GetIndexCount();
    // A subset with zero indices has nothing to copy and counts as done, so neither buffer is
    // locked.
    bool locked = indexCount == 0;
    if (!locked && colors->Lock(GFXBufferData::kLockRead, 0, 0, 0))
    {
        if (flat->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart))
        {
            const uint32 vertexCount = colors->GetVertexCount();
            for (uint32 i = 0; i < indexCount; ++i)
            {
                const uint32 vertex = indices->ReadIndex(i);
                // Keeps an index beyond the colour buffer from reading outside the locked data.
                if (vertex < vertexCount)
                    *flat->GetLockedComponent<uint32>(i, GFXVertexBuffer::kColor) = *colors->GetLockedComponent<uint32>(vertex, GFXVertexBuffer::kColor);
            }
            flat->Unlock();
            locked = true;
        }
        colors->Unlock();
    }
    if (!locked)
    {
        // The entry is emptied on failure, so GetFlatVertexColorBuffer cannot hand out colours
        // from an earlier build or an unfilled buffer.
        HoldReference(flat, static_cast<GFXVertexBuffer*>(nullptr));
        return false;
    }
    iState |= kStateFlatColors;
    return true;
}

void GFXMeshInstance::DestroyFlatVertexColorBuffer(uint32 index) { ReleaseEntry(aFlatColors, index); }

// Prepares what CullSubset needs: a tree on the mesh subset and an index buffer on this instance
// to receive the result. Meshes with a skeleton are refused, and a second call for the same subset
// returns true without rebuilding.
bool GFXMeshInstance::BuildCullingData(uint32 index)
{
    if (!pMesh || index >= pMesh->GetSubsetCount() || (pMesh->GetFlags() & GFXMesh::kFlagSkeleton))
        return false;
    GFXMeshSubset* subset = pMesh->GetSubset(index);
    const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    if (!vertices || !GrowTo(aCullingBuffers, index))
        return false;
    if (aCullingBuffers[index])
        return true;
    if (vertices->GetVertexCount() >= kMaxCullingVertices)
    {
        Log::Warning(LogCategory::kRendering, "Could not create culling tree (too much vertices)");
        return false;
    }
    // The tree belongs to the subset, so it is built once and then found again by other instances
    // of the same mesh.
    if (!subset->GetCullingTree() && !subset->BuildCullingTree(kCullingTreeDepth))
        return false;
    // Sized for the case where nothing is culled: 36 source indices need room for 36, and an
    // unindexed subset needs one per vertex.
    const uint32 count = subset->GetIndexBuffer() ? subset->GetIndexBuffer()->GetIndexCount() : vertices->GetVertexCount();
    GFXIndexBuffer* culled = nullptr;
    if (!GFXIndexBuffer::Create(2, GFXBufferData::kDynamicDevice, 0, count, culled, GFXBufferData::GetDefaultHost()))
        return false;
    // Until a cull has filled the buffer its contents mean nothing, so the draw count starts at
    // zero.
    culled->SetDrawCount(0);
    aCullingBuffers[index] = culled;
    iState |= kStateCullingData;
    return true;
}

// Only this instance's index buffers go; the trees stay with the mesh subsets, so a later
// BuildCullingData can skip that step.
void GFXMeshInstance::DestroyCullingData()
{
    ReleaseEntries(aCullingBuffers);
    iState &= ~kStateCullingData;
}

GFXIndexBuffer* GFXMeshInstance::GetCullingIndexBuffer(uint32 index) const { return Entry(aCullingBuffers, index); }

// Writes the result for the given frustum into the subset's culling buffer. It returns false if
// BuildCullingData has not supplied both the tree and the buffer.
bool GFXMeshInstance::CullSubset(uint32 index, const Frustum& frustum, const Matrix44* transform)
{
    if (!pMesh || index >= pMesh->GetSubsetCount())
        return false;
    const GFXCullingTree* tree = pMesh->GetSubset(index)->GetCullingTree();
    GFXIndexBuffer* culled = GetCullingIndexBuffer(index);
    return tree && culled && tree->Cull(culled, frustum, transform);
}

// Walks the subsets and keeps only the baked data their materials use, then releases whole arrays
// if no subset kept any. Without a mesh nothing is touched, as there are no subsets to judge by.
void GFXMeshInstance::CleanUpBakedLighting()
{
    if (!pMesh)
        return;
    const uint32 subsets = pMesh->GetSubsetCount();
    bool keptColors = false;
    bool keptLightmaps = false;
    for (uint32 i = 0; i < subsets; ++i)
    {
        const GFXMaterial* material = GetSubsetMaterial(i);
        bool rgb = material && material->UsesVertexColorRGB();
        bool alpha = material && material->UsesVertexColorAlpha();
        const GFXVertexBuffer* colors = GetSubsetVertexColorBuffer(i);
        const GFXVertexBuffer* own = pMesh->GetSubset(i)->GetVertexBuffer();
        // Colours that do not match the vertex count cannot be assigned to vertices, so they are
        // treated as unused and removed below.
        if (colors && (!own || colors->GetVertexCount() != own->GetVertexCount()))
            rgb = alpha = false;
        if (colors && !rgb && !alpha)
            SetSubsetVertexColorBuffer(i, nullptr);
        else if (colors && !rgb)
            ClearSubsetVertexColorRGB(i);
        else if (colors && !alpha)
            ClearSubsetVertexColorAlpha(i);
        keptColors = keptColors || GetSubsetVertexColorBuffer(i);
        if (GetSubsetLightmapUVBuffer(i) && !UsesLightmap(material))
            SetSubsetLightmapUVBuffer(i, nullptr);
        keptLightmaps = keptLightmaps || GetSubsetLightmapUVBuffer(i);
    }
    if (!keptColors)
    {
        ReleaseEntries(aVertexColors);
        ReleaseEntries(aFlatColors);
        // Merged buffers may contain the colours just dropped. If lightmaps remain,
        // GetSubsetVertexBuffer merges them afresh.
        ReleaseEntries(aCombinedBuffers);
        iState &= ~kStateVertexColors;
    }
    if (!keptLightmaps)
    {
        ReleaseEntries(aLightmapUVs);
        // Merged buffers go even if colours were kept, because they may still carry the old
        // lightmap set.
        ReleaseEntries(aCombinedBuffers);
        iState &= ~kStateLightmapUVs;
        SetLightmapTexture(nullptr);
    }
}

void GFXMeshInstance::CopyFrom(const GFXMeshInstance& other)
{
    // Copying onto itself would release the very buffers that are about to be read.
    if (&other == this)
        return;
    iOptions = other.iOptions;
    iOpacity = other.iOpacity;
    iLightMask = other.iLightMask;
    iProjectorMask = other.iProjectorMask;
    SetMesh(other.pMesh);
    if (aMaterials.GetCount() != other.aMaterials.GetCount())
    {
        for (GFXMaterial*& material : aMaterials)
            HoldReference(material, static_cast<GFXMaterial*>(nullptr));
        aMaterials.RemoveAll(true);
        // The reference is added only once the entry is stored, so a failed Add leaves no
        // reference without an owner.
        for (GFXMaterial* material : other.aMaterials)
            if (aMaterials.Add(material) != kNotFound && material)
                material->AddRef();
        iMaterialsWithBit13 = other.iMaterialsWithBit13;
        iMaterialsWithBit14 = other.iMaterialsWithBit14;
    }
    else
        for (uint32 i = 0; i < other.aMaterials.GetCount(); ++i)
            SetSubsetMaterial(i, other.aMaterials[i]);
    // Both kinds derive from the colours, lightmaps and mesh being replaced, so they are dropped
    // rather than copied.
    ReleaseEntries(aFlatColors);
    ReleaseEntries(aCombinedBuffers);
    CopyBuffers(other.aVertexColors, aVertexColors, kStateVertexColors);
    CopyBuffers(other.aLightmapUVs, aLightmapUVs, kStateLightmapUVs);
}

// Makes a separate copy of each buffer, so that later changes to one instance's data do not reach
// the other. Null sources, and buffers that could not be copied, become null entries, which keeps
// each index on its subset.
void GFXMeshInstance::CopyBuffers(const Array<GFXVertexBuffer*, kMemoryTagMeshes>& from, Array<GFXVertexBuffer*, kMemoryTagMeshes>& to, uint8 state)
{
    ReleaseEntries(to);
    iState &= ~state;
    for (GFXVertexBuffer* source : from)
    {
        GFXVertexBuffer* copy = nullptr;
        if (source && GFXVertexBuffer::Create(source->GetFormat(), source->GetDynamicKind(), 0, source->GetVertexCount(), copy,
                                              GFXBufferData::GetDefaultHost()))
        {
            if (source->GetVertexCount() && !copy->CopyVertices(source, 0, 0, source->GetVertexCount(), nullptr))
                HoldReference(copy, static_cast<GFXVertexBuffer*>(nullptr));
        }
        if (to.Add(copy) == kNotFound)
        {
            if (copy)
                copy->Release();
            continue;
        }
        // The bit is set only if at least one real buffer was copied; a list of nulls leaves it
        // clear.
        if (copy)
            iState |= state;
    }
}
}
