/*
 * Reads and writes the block of one subset inside a mesh file, in a fixed order: flags, primitive
 * type, vertices, indices, tangents, levels, joints and box. The flags decide which optional parts
 * follow, so Save first clears the bits of parts it does not have, and Load clears those that the
 * file's version cannot carry. Load reads the whole block before it judges the contents, which
 * leaves the stream at the next block even when the subset is refused. Joint indices are not
 * stored, only keys, so the joints must be bound again after loading.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// Mesh file versions from which the subset block carries each part.
constexpr uint8 kSubsetVersionOnlyText = 1;
// Joints exist from this version as names and from the next as ready keys; Load hashes the names
// so that both end up as keys.
constexpr uint8 kSubsetVersionJoints = 6;
constexpr uint8 kSubsetVersionJointKeys = 7;
constexpr uint8 kSubsetVersionTangents = 8;
constexpr uint8 kSubsetVersionBox = 9;
// The smallest LOD entry: a threshold and an old index block's count and size.
constexpr uint64 kMinLODSize = 4 + 4 + 1;

// The returned reference belongs to the caller. Null means that either the allocation or the read
// failed, and Load treats both as a broken stream.
template <typename Buffer>
Buffer* LoadBlock(File& file)
{
    Buffer* buffer = Buffer::Allocate();
    if (buffer && !buffer->Load(file, GFXBufferData::GetDefaultHost()))
    {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}
}

bool GFXMeshSubset::CheckIndices(const GFXIndexBuffer* buffer, const char* what) const
{
    if (!buffer || !buffer->GetIndexCount())
        return true;
    // Without vertices any index fails, since even 0 is not below 0. With 24 vertices a largest
    // index of 23 passes and 24 is refused.
    const uint32 vertexCount = pVertexBuffer ? pVertexBuffer->GetVertexCount() : 0;
    // A buffer that holds its indices keeps their range current through every write.
    const uint32 largest = buffer->GetData() ? buffer->GetMaxIndex() : buffer->FindMaxIndex(buffer->GetIndexCount());
    if (largest < vertexCount)
        return true;
    Log::WarningF(LogCategory::kLoadSave, "%s refers to vertex %u of a subset of %u vertices", what, largest, vertexCount);
    return false;
}

// After kBroken the parts read so far stay in the subset until the next Clear or its destruction.
GFXMeshSubset::LoadResult GFXMeshSubset::Load(File& file, uint8 version)
{
    Clear();
    file >> iFlags >> iPrimitiveType;
    // Culling tree and flat buffers are not in the file, so their bits would claim data that Clear
    // has just dropped.
    iFlags &= ~kFlagsDerived;
    GFXVertexBuffer* vertices = LoadBlock<GFXVertexBuffer>(file);
    if (!vertices)
        return LoadResult::kBroken;
    SetVertexBuffer(vertices);
    // The subset holds its own reference by now; this gives up the one LoadBlock returned.
    vertices->Release();
    if (iFlags & kFlagIndexed)
    {
        GFXIndexBuffer* indices = LoadBlock<GFXIndexBuffer>(file);
        if (!indices)
            return LoadResult::kBroken;
        SetIndexBuffer(indices);
        indices->Release();
    }
    if (version < kSubsetVersionTangents)
        iFlags &= ~kFlagTangents;
    if (iFlags & kFlagTangents)
    {
        // Takes over the reference from LoadBlock directly, which works because Clear left the
        // pointer null.
        pTangentBuffer = LoadBlock<GFXVertexBuffer>(file);
        if (!pTangentBuffer)
            return LoadResult::kBroken;
    }
    if (version == kSubsetVersionOnlyText)
    {
        String discarded;
        file >> discarded;
    }
    if (iFlags & kFlagLODs)
    {
        // Cleared here and set again by AddLOD, so the bit stays off when no level is kept.
        iFlags &= ~kFlagLODs;
        uint32 count = 0;
        file >> count;
        // The product is 64 bits wide, so a huge count cannot wrap to a small size. Checking it
        // first keeps a damaged count from driving the loop far past the data.
        if (!FileBounds::Holds(file, count * kMinLODSize, "Subset LOD table"))
            return LoadResult::kBroken;
        for (uint32 i = 0; i < count; ++i)
        {
            float threshold = 0.0f;
            file >> threshold;
            GFXIndexBuffer* lod = LoadBlock<GFXIndexBuffer>(file);
            if (!lod)
                return LoadResult::kBroken;
            // An empty level draws nothing: left out.
            if (lod->GetIndexCount())
                AddLOD(lod, threshold);
            lod->Release();
        }
    }
    if (version < kSubsetVersionJoints)
        iFlags &= ~kFlagSkinned;
    if (iFlags & kFlagSkinned)
    {
        // As with the levels, AddJointInfo sets the bit again, so an empty table leaves the subset
        // unskinned.
        iFlags &= ~kFlagSkinned;
        uint32 count = 0;
        file >> count;
        if (!FileBounds::Holds(file, count * uint64(4), "Subset joint table") || !aJointInfos.Reserve(count))
            return LoadResult::kBroken;
        for (uint32 i = 0; i < count; ++i)
        {
            uint32 key = 0;
            if (version >= kSubsetVersionJointKeys)
                file >> key;
            else
            {
                String name;
                file >> name;
                key = Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0);
            }
            AddJointInfo(key);
        }
    }
    // For older files the box keeps the value it had before the call; ComputeBoundingBox can
    // derive it from the vertices.
    if (version >= kSubsetVersionBox)
        file >> oBox.oMin >> oBox.oMax;
    // One test covers all the plain reads above, so it has to come before their values are judged.
    if (file.HasReadPastEnd())
        return LoadResult::kBroken;

    // Tangents are matched to vertices by position in the buffer, so a differing count makes them
    // useless. They are dropped and the subset is kept, since ComputeTangents can make them again.
    if (pTangentBuffer && (pTangentBuffer->GetFormat() != 4 || pTangentBuffer->GetVertexCount() != pVertexBuffer->GetVertexCount()))
        DestroyTangentBuffer();
    if (iPrimitiveType >= kPrimitiveTypeCount)
    {
        Log::WarningF(LogCategory::kLoadSave, "Refused subset of primitive type %u in '%s'", iPrimitiveType, file.GetPath().GetBuffer());
        return LoadResult::kRefused;
    }
    bool valid = CheckIndices(pIndexBuffer, "Subset index buffer");
    // The first failure stops further checks, so only one bad buffer is logged.
    for (const GFXLODInfo& lod : aLODs)
        valid = valid && CheckIndices(lod.pIndexBuffer, "Subset LOD index buffer");
    if (valid && (iFlags & kFlagSkinned) && pVertexBuffer->HasComponent(GFXVertexBuffer::kWeights))
        for (uint32 v = 0; valid && v < pVertexBuffer->GetVertexCount(); ++v)
        {
            const uint8* weights = pVertexBuffer->GetComponent<uint8>(v, GFXVertexBuffer::kWeights);
            const uint8* joints = pVertexBuffer->GetComponent<uint8>(v, GFXVertexBuffer::kIndices);
            // A joint byte counts only where its weight is not zero: with 10 joints, byte 12
            // passes at weight 0 and refuses the subset at weight 1. The break leaves this inner
            // loop, and `valid` ends the outer one.
            for (uint32 i = 0; i < 4; ++i)
                if (weights[i] && joints[i] >= aJointInfos.GetCount())
                {
                    Log::WarningF(LogCategory::kLoadSave, "Subset vertex %u refers to joint %u of %u", v, joints[i], aJointInfos.GetCount());
                    valid = false;
                    break;
                }
        }
    if (!valid)
    {
        Log::WarningF(LogCategory::kLoadSave, "Refused a subset of '%s'", file.GetPath().GetBuffer());
        return LoadResult::kRefused;
    }
    return LoadResult::kLoaded;
}

bool GFXMeshSubset::Save(File& file)
{
    // A bit without its data would make Load expect a block that is not there. These corrections
    // stay in the subset after saving.
    if (!aJointInfos.GetCount())
        iFlags &= ~kFlagSkinned;
    if (!aLODs.GetCount())
        iFlags &= ~kFlagLODs;
    if (!pTangentBuffer)
        iFlags &= ~kFlagTangents;
    if (!pIndexBuffer)
        iFlags &= ~kFlagIndexed;
    // Refreshed before the flags are written, so that the stored bit matches the present
    // triangles.
    UpdateNonDegenerateFlag();
    file << uint32(iFlags & ~kFlagsDerived) << iPrimitiveType;
    // A subset without vertices still writes an empty block: the block is never optional.
    GFXVertexBuffer* empty = nullptr;
    if (!pVertexBuffer && !GFXVertexBuffer::Create(1, GFXBufferData::kDynamicNone, 0, 0, empty, nullptr))
        return false;
    bool written = (pVertexBuffer ? pVertexBuffer : empty)->Save(file);
    if (empty)
        empty->Release();
    // Save stands before `written` in the condition, so later blocks are still written after one
    // has failed; the failure is kept for the result.
    if (iFlags & kFlagIndexed)
        written = pIndexBuffer->Save(file) && written;
    if (iFlags & kFlagTangents)
        written = pTangentBuffer->Save(file) && written;
    if (iFlags & kFlagLODs)
    {
        // Emptied slots are skipped here and in the loop below, so the count matches the entries
        // that follow.
        uint32 count = 0;
        for (const GFXLODInfo& lod : aLODs)
            count += lod.pIndexBuffer != nullptr;
        file << count;
        for (const GFXLODInfo& lod : aLODs)
            if (lod.pIndexBuffer)
            {
                file << lod.fThreshold;
                written = lod.pIndexBuffer->Save(file) && written;
            }
    }
    if (iFlags & kFlagSkinned)
    {
        file << aJointInfos.GetCount();
        for (const GFXJointInfo& joint : aJointInfos)
            file << joint.iKey;
    }
    file << oBox.oMin << oBox.oMax;
    return written;
}
}
