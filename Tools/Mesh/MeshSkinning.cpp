/*
 * Turns per-vertex joint keys and float weights into the four weight bytes and four joint bytes of
 * a weighted vertex layout. Choosing joints by distance ends in the same path as weights given by
 * hand: a weighted copy of the vertices is filled, checked as a whole, and only then handed to the
 * subset with its joint list. A vertex's joint byte is a place in that list, so the two have to be
 * made together and kept in the same order. Calls that walk a mesh stop at the first subset that
 * fails, leaving the earlier ones changed.
 */
#include "Tools/Mesh/MeshSkinning.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Mesh/MeshLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// Closer than this a vertex sits on the joint.
constexpr float kOnJoint = 0.000001f;

std::string SubsetText(uint32 subset) { return "subset " + std::to_string(subset); }

// The bytes of one vertex's weights and joint numbers, the joints numbered by their place in `keys`,
// to which new ones are added.
bool QuantizeWeights(const MeshSkinning::VertexWeights& in, std::vector<uint32>& keys, uint8 (&weights)[4], uint8 (&joints)[4])
{
    // The float sum sets the scale, so weights may come in any unit. A vertex with no influences
    // leaves it at zero and fails below.
    float sum = 0.0f;
    for (uint32 i = 0; i < in.iCount; ++i)
    {
        // Written as a negated comparison so that NaN fails as well as negative values.
        if (!(in.aWeights[i] >= 0.0f) || !std::isfinite(in.aWeights[i]))
            return false;
        sum += in.aWeights[i];
    }
    // Finite weights can still overflow when added up, hence the second finiteness test.
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return false;
    for (uint32 i = 0; i < 4; ++i)
    {
        // Each share is rounded on its own, so the bytes can miss 255: weights 1, 1 and 2 give 64,
        // 64 and 128, which is 256. The normalizing call at the end settles the difference.
        weights[i] = i < in.iCount ? uint8(std::lround(in.aWeights[i] / sum * 255.0f)) : 0;
        joints[i] = 0;
        // A share that rounds to zero names no joint, so its key neither enters the list nor
        // counts towards the joint limit.
        if (!weights[i])
            continue;
        const auto found = std::find(keys.begin(), keys.end(), in.aKeys[i]);
        // The place is taken before the key is added, as adding may invalidate `found`; for a new
        // key it is the old size, which is where the key then lands. Past 255 the byte wraps, and
        // the caller rejects such a list by its size.
        joints[i] = uint8(found - keys.begin());
        if (found == keys.end())
            keys.push_back(in.aKeys[i]);
    }
    return GFXVertexBuffer::NormalizeSkinningWeights(weights);
}
}

uint32 MeshSkinning::GetJointKey(const std::string& name) { return Crc32::ComputeString(name.c_str(), 0); }

uint8 MeshSkinning::GetWeightedFormat(uint8 format)
{
    switch (format)
    {
    case 1: case 2: return 2;
    case 9: case 10: return 10;
    case 15: case 12: return 12;
    case 8: case 13: return 13;
    case 11: case 14: return 14;
    default: return 0;
    }
}

bool MeshSkinning::SetWeights(GFXMeshSubset& subset, const std::vector<VertexWeights>& weights, std::string& error)
{
    GFXVertexBuffer* source = subset.GetVertexBuffer();
    const uint8 format = source ? GetWeightedFormat(source->GetFormat()) : 0;
    if (subset.GetFlags() & GFXMeshSubset::kFlagSkinned)
        return error = "the subset has weights already", false;
    if (!format)
        return error = "the subset's vertex layout has no weighted counterpart", false;
    // A format other than zero implies a vertex buffer, so `source` can be used from here on.
    if (weights.size() != source->GetVertexCount())
        return error = std::to_string(weights.size()) + " weighted vertices for " + std::to_string(source->GetVertexCount()), false;
    // All work goes into a copy, so a failure below leaves the subset as it was.
    GFXVertexBuffer* buffer = MeshLayout::CopyInFormat(*source, format);
    if (!buffer || !buffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
    {
        if (buffer)
            buffer->Release();
        return error = "cannot make the weighted vertices", false;
    }
    std::vector<uint32> keys;
    uint32 bad = 0;
    // `bad` holds the vertex number plus one, leaving zero to mean that none failed; the first bad
    // vertex ends the loop.
    for (uint32 v = 0; v < weights.size() && !bad; ++v)
    {
        uint8 w[4] = {}, j[4] = {};
        if (!QuantizeWeights(weights[v], keys, w, j))
            bad = v + 1;
        std::copy(w, w + 4, buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kWeights));
        std::copy(j, j + 4, buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kIndices));
    }
    buffer->Unlock();
    // Largest first with the joints of empty slots zeroed, as the engine's limiter leaves them: the
    // fixed-function path stops at the first empty slot.
    buffer->LimitSkinningInfluences(kMaxInfluences);
    // Tested only after the unlock, so that both failures leave through one path that releases the
    // copy.
    if (bad || keys.size() > GFXSkeleton::kMaxJoints)
    {
        buffer->Release();
        error = bad ? "vertex " + std::to_string(bad - 1) + "'s weights are negative or add up to nothing" : std::to_string(keys.size()) + " joints, past the 255 a subset names";
        return false;
    }
    // The subset keeps its own hold on the buffer, so the one from making the copy is given up
    // straight after.
    subset.SetVertexBuffer(buffer);
    buffer->Release();
    // Must follow the order of `keys`, because the joint bytes already written index into it.
    for (uint32 key : keys)
        subset.AddJointInfo(key);
    return true;
}

bool MeshSkinning::BindNearest(GFXMesh& mesh, const GFXSkeleton& skeleton, uint32 count, std::string& error)
{
    const GFXSkeleton::JointTable& joints = skeleton.GetJoints();
    if (count < 1 || count > kMaxInfluences || !joints.GetCount())
        return error = "binding by position needs 1 to 4 joints a vertex and a skeleton with joints", false;
    for (uint32 s = 0; s < mesh.GetSubsetCount(); ++s)
    {
        GFXMeshSubset& subset = *mesh.GetSubset(s);
        const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
        if ((subset.GetFlags() & GFXMeshSubset::kFlagSkinned) || !vertices)
            continue;
        std::vector<VertexWeights> weights(vertices->GetVertexCount());
        std::vector<std::pair<float, uint32>> distances(joints.GetCount());
        for (uint32 v = 0; v < weights.size(); ++v)
        {
            const Vector3 position = vertices->ReadVector(v, GFXVertexBuffer::kPosition);
            // With the distance first, pairs sort by distance, and equal distances by the lower
            // key, which keeps the choice repeatable.
            for (uint32 j = 0; j < joints.GetCount(); ++j)
                distances[j] = {(joints.GetAt(j).oBindTranslation - position).GetLength(), joints.GetKeyAt(j)};
            // A skeleton with fewer joints than asked for gives each vertex all it has.
            const uint32 nearest = std::min<uint32>(count, uint32(distances.size()));
            std::partial_sort(distances.begin(), distances.begin() + nearest, distances.end());
            VertexWeights& vertex = weights[v];
            // On a joint the inverse square would divide by zero or swamp the rest, so that joint
            // is taken alone.
            vertex.iCount = distances[0].first < kOnJoint ? 1 : nearest;
            for (uint32 i = 0; i < vertex.iCount; ++i)
            {
                vertex.aKeys[i] = distances[i].second;
                // Distances 1 and 2 give weights 1 and 0.25, which become the bytes 204 and 51.
                vertex.aWeights[i] = vertex.iCount == 1 ? 1.0f : 1.0f / (distances[i].first * distances[i].first);
            }
        }
        if (!SetWeights(subset, weights, error))
            return error = SubsetText(s) + ": " + error, false;
    }
    return true;
}

bool MeshSkinning::ConvertWeightedFormat(GFXMesh& mesh, uint8 format, std::string& error)
{
    if (GetWeightedFormat(format) != format)
        return error = "format " + std::to_string(format) + " is not a weighted layout (2, 10, 12, 13 or 14)", false;
    for (uint32 s = 0; s < mesh.GetSubsetCount(); ++s)
    {
        GFXMeshSubset& subset = *mesh.GetSubset(s);
        GFXVertexBuffer* source = subset.GetVertexBuffer();
        // Subsets without weights are passed over, not treated as errors, and those already in
        // `format` are not copied again.
        if (!source || !source->HasComponent(GFXVertexBuffer::kWeights) || source->GetFormat() == format)
            continue;
        GFXVertexBuffer* buffer = MeshLayout::CopyInFormat(*source, format);
        if (!buffer)
            return error = SubsetText(s) + ": cannot rewrite its vertices", false;
        subset.SetVertexBuffer(buffer);
        buffer->Release();
    }
    return true;
}

bool MeshSkinning::CheckJoints(const GFXMesh& mesh, const GFXSkeleton* skeleton, std::string& error)
{
    for (uint32 s = 0; s < mesh.GetSubsetCount(); ++s)
    {
        const GFXMeshSubset& subset = *mesh.GetSubset(s);
        if (!(subset.GetFlags() & GFXMeshSubset::kFlagSkinned))
            continue;
        // A missing skeleton matters only once a weighted subset turns up; a mesh without any
        // passes with null.
        if (!skeleton)
            return error = SubsetText(s) + " is weighted but the mesh names no skeleton", false;
        // 255 is the index that stands for a joint not found.
        for (const GFXMeshSubset::GFXJointInfo& info : subset.GetJointInfos())
            if (skeleton->GetJointIndex(info.iKey) == 255)
            {
                char key[16];
                std::snprintf(key, sizeof(key), "%08X", info.iKey);
                return error = SubsetText(s) + " is weighted to a joint the skeleton lacks (key " + key + ")", false;
            }
    }
    return true;
}
}
