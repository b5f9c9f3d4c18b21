#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GFXMesh;
class GFXMeshSubset;
class GFXSkeleton;
}

namespace Quorin::Tools
{
// Skinning weights for mesh subsets: per-vertex joints and weights given by hand, or joints chosen by
// where the vertices lie; the weighted vertex layouts the engine reads, and the joints each subset
// names, whose order the vertices' joint numbers follow.
class MeshSkinning
{
public:
    static constexpr uint32 kMaxInfluences = 4;

    // Up to four joints (by key) with their weights, in any scale: they are brought to a sum of 255.
    struct VertexWeights
    {
        uint32 aKeys[kMaxInfluences] = {};
        float aWeights[kMaxInfluences] = {};
        uint32 iCount = 0;
    };

    // The key a joint is known by: the CRC-32 of its name.
    [[nodiscard]] static uint32 GetJointKey(const std::string& name);

    // The weighted layout that keeps every component of `format`: 1 to 2, 9 to 10, 15 to 12, 8 to 13,
    // 11 to 14; a weighted layout is its own; 0 for the layouts that have none.
    [[nodiscard]] static uint8 GetWeightedFormat(uint8 format);

    // Gives every vertex of `subset` its weights (one entry per vertex), rewriting its vertices in the
    // weighted layout of theirs and listing the joints they name. False, with `error`, for a subset
    // already weighted, a count that is not the vertex count, a vertex whose weights are negative or sum to nothing,
    // more than 255 joints, or a layout without a weighted counterpart.
    static bool SetWeights(EngineCore::GFXMeshSubset& subset, const std::vector<VertexWeights>& weights, std::string& error);

    // Every subset not yet weighted: each vertex to its `count` (1 to 4) joints nearest in the rest
    // pose, each weighted by the inverse square of its distance (a vertex on a joint takes that joint
    // alone).
    static bool BindNearest(EngineCore::GFXMesh& mesh, const EngineCore::GFXSkeleton& skeleton, uint32 count, std::string& error);

    // Every weighted subset rewritten in `format` (2, 10, 12, 13 or 14); components the layout lacks
    // are dropped, colours it adds are opaque white and texture coordinates it adds zero.
    static bool ConvertWeightedFormat(EngineCore::GFXMesh& mesh, uint8 format, std::string& error);

    // False, with `error`, when a weighted subset names a joint that `skeleton` lacks, or has no
    // skeleton to name joints of.
    static bool CheckJoints(const EngineCore::GFXMesh& mesh, const EngineCore::GFXSkeleton* skeleton, std::string& error);
};
}
