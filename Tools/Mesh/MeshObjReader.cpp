#include "Tools/Mesh/MeshObjReader.h"

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Mesh/MeshSkinning.h"

#include <sstream>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

struct Corner
{
    Vector3 oPosition;
    Vector3 oNormal;
    Vector2 oUV;
    // Which "v" line the corner stands on, for its weights.
    size_t iVertex = 0;
};

struct Part
{
    std::vector<Corner> aCorners;
    bool bNormals = true;
};

// A 1-based or negative index into a list of `count`; false outside it.
bool Resolve(long index, size_t count, size_t& at)
{
    if (index > 0 && size_t(index) <= count)
        at = size_t(index - 1);
    // Compared before negating: the most negative index has no positive counterpart.
    else if (index < 0 && index >= -static_cast<long>(count))
        at = count - size_t(-index);
    else
        return false;
    return true;
}

bool ParseCorner(const std::string& token, const std::vector<Vector3>& positions, const std::vector<Vector2>& uvs,
                 const std::vector<Vector3>& normals, Corner& corner, bool& hasNormal)
{
    long index[3] = {0, 0, 0};
    size_t start = 0;
    for (int part = 0; part < 3 && start <= token.size(); ++part)
    {
        const size_t slash = token.find('/', start);
        const std::string field = token.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!field.empty())
        {
            char* end = nullptr;
            index[part] = std::strtol(field.c_str(), &end, 10);
            if (*end)
                return false;
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    size_t at = 0;
    if (!Resolve(index[0], positions.size(), at))
        return false;
    corner.oPosition = positions[at];
    corner.iVertex = at;
    if (index[1] && !Resolve(index[1], uvs.size(), at))
        return false;
    corner.oUV = index[1] ? uvs[at] : Vector2();
    hasNormal = index[2] != 0;
    if (hasNormal && !Resolve(index[2], normals.size(), at))
        return false;
    corner.oNormal = hasNormal ? normals[at] : Vector3();
    return true;
}

// "vw INDEX JOINT WEIGHT [JOINT WEIGHT]...": up to four joints by name for the vertex of that "v" line.
bool ParseWeights(std::istringstream& words, std::vector<MeshSkinning::VertexWeights>& weights)
{
    long index = 0;
    size_t at = 0;
    if (!(words >> index) || !Resolve(index, weights.size(), at))
        return false;
    MeshSkinning::VertexWeights vertex;
    std::string joint;
    while (words >> joint)
    {
        if (vertex.iCount == MeshSkinning::kMaxInfluences || !(words >> vertex.aWeights[vertex.iCount]))
            return false;
        vertex.aKeys[vertex.iCount++] = MeshSkinning::GetJointKey(joint);
    }
    weights[at] = vertex;
    return vertex.iCount > 0;
}

// The corners' weights, when some corner has any: then every one must.
bool AddWeights(GFXMeshSubset& subset, const Part& part, const std::vector<MeshSkinning::VertexWeights>& weights, std::string& error)
{
    std::vector<MeshSkinning::VertexWeights> corners;
    for (const Corner& corner : part.aCorners)
        if (weights[corner.iVertex].iCount)
            corners.push_back(weights[corner.iVertex]);
    if (corners.empty())
        return true;
    if (corners.size() != part.aCorners.size())
        return error = "a subset mixes vertices with and without weights (vw)", false;
    return MeshSkinning::SetWeights(subset, corners, error);
}

bool AddSubset(GFXMesh& mesh, const Part& part, const std::vector<MeshSkinning::VertexWeights>& weights, std::string& error)
{
    GFXVertexBuffer* vertices = nullptr;
    GFXMeshSubset* subset = mesh.AddSubset();
    if (!subset || !GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, uint32(part.aCorners.size()), vertices, nullptr))
        return error = "cannot build a subset", false;
    if (vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < part.aCorners.size(); ++v)
        {
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = part.aCorners[v].oPosition;
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = part.aCorners[v].oNormal;
            *vertices->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = part.aCorners[v].oUV;
        }
        vertices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    // The engine's face normals keep the length of the edges' cross product; files want unit normals.
    if (!part.bNormals && subset->ComputeFaceNormals() && vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
            vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal)->Normalize();
        vertices->Unlock();
    }
    if (!AddWeights(*subset, part, weights, error))
        return false;
    if (subset->CreateSequentialIndexBuffer() && subset->Optimize())
        return true;
    error = "cannot build a subset";
    return false;
}
}

bool MeshObjReader::Read(const std::string& text, GFXMesh& mesh, std::string& error)
{
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<MeshSkinning::VertexWeights> weights;
    std::vector<Part> parts(1);
    std::istringstream lines(text);
    std::string line;
    for (uint32 number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        bool good = true;
        if (kind == "v" || kind == "vn")
        {
            Vector3 v;
            good = static_cast<bool>(words >> v.x >> v.y >> v.z);
            (kind == "v" ? positions : normals).push_back(v);
            if (kind == "v")
                weights.emplace_back();
        }
        else if (kind == "vt")
        {
            Vector2 uv;
            good = static_cast<bool>(words >> uv.x >> uv.y);
            uvs.push_back(uv);
        }
        else if (kind == "vw")
            good = ParseWeights(words, weights);
        else if (kind == "usemtl" && !parts.back().aCorners.empty())
            parts.emplace_back();
        else if (kind == "f")
        {
            std::vector<Corner> polygon;
            std::string token;
            while (good && words >> token)
            {
                Corner corner;
                bool hasNormal = false;
                good = ParseCorner(token, positions, uvs, normals, corner, hasNormal);
                parts.back().bNormals = parts.back().bNormals && hasNormal;
                polygon.push_back(corner);
            }
            good = good && polygon.size() >= 3;
            for (size_t i = 1; good && i + 1 < polygon.size(); ++i)
                parts.back().aCorners.insert(parts.back().aCorners.end(), {polygon[0], polygon[i], polygon[i + 1]});
        }
        if (!good)
        {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    for (const Part& part : parts)
        if (!part.aCorners.empty() && !AddSubset(mesh, part, weights, error))
            return false;
    return true;
}
}
