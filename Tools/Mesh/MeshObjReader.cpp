/*
 * Parses OBJ text line by line into lists of positions, normals and coordinates, and cuts the
 * faces into triangles grouped in parts. Only when the whole text has parsed does each part with
 * corners become a mesh subset. A face copies its values when it is read, so it can use only
 * entries above it. Weights are looked up by vertex index after the last line, so a "vw" line may
 * come after the faces that use its vertex.
 */
#include "Tools/Mesh/MeshObjReader.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Mesh/MeshSkinning.h"

#include <algorithm>
#include <cmath>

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

// Loose triangles, three corners each in a row, with nothing shared between them until AddSubset
// optimizes the subset.
struct Part
{
    std::vector<Corner> aCorners;
    // Stays true only while every corner read has a normal. A single corner without one makes
    // AddSubset compute face normals for the whole part, replacing those given.
    bool bNormals = true;
};

// A 1-based or negative index into a list of `count` `what`s; false outside it, with the reason.
bool Resolve(long index, size_t count, const char* what, size_t& at, std::string& reason)
{
    // With a count of 5, indices 5 and -1 both give 4, and 1 and -5 both give 0; 0, 6 and -6 are
    // refused.
    if (index > 0 && size_t(index) <= count)
        at = size_t(index - 1);
    // Compared before negating: the most negative index has no positive counterpart.
    else if (index < 0 && index >= -static_cast<long>(count))
        at = count - size_t(-index);
    else
        return reason = std::string(what) + " index " + std::to_string(index) + " is not one of the " + std::to_string(count) + " given so far", false;
    return true;
}

// Splits the token at its slashes into up to three numbers, where 0 means "not given": "3//2"
// reads as 3, 0, 2. The numbers are then resolved against the lists as they stand at this line.
bool ParseCorner(const std::string& token, const std::vector<Vector3>& positions, const std::vector<Vector2>& uvs,
                 const std::vector<Vector3>& normals, Corner& corner, bool& hasNormal, std::string& reason)
{
    long index[3] = {0, 0, 0};
    size_t start = 0;
    // A start equal to the token's size is allowed: in "3/" the field after the slash begins at 2,
    // the size, and reads as empty.
    for (int part = 0; part < 3 && start <= token.size(); ++part)
    {
        const size_t slash = token.find('/', start);
        const std::string field = token.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!field.empty())
        {
            char* end = nullptr;
            index[part] = std::strtol(field.c_str(), &end, 10);
            // strtol stops at the first character that is not part of a number, so anything left
            // over, as in "3x", refuses the corner.
            if (*end)
                return reason = "'" + token + "' is not a corner V[/VT][/VN]", false;
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    size_t at = 0;
    // Not optional like the other two: a missing vertex index is still 0 here, which Resolve
    // refuses.
    if (!Resolve(index[0], positions.size(), "vertex", at, reason))
        return false;
    corner.oPosition = positions[at];
    corner.iVertex = at;
    if (index[1] && !Resolve(index[1], uvs.size(), "texture coordinate", at, reason))
        return false;
    corner.oUV = index[1] ? uvs[at] : Vector2();
    hasNormal = index[2] != 0;
    if (hasNormal && !Resolve(index[2], normals.size(), "normal", at, reason))
        return false;
    corner.oNormal = hasNormal ? normals[at] : Vector3();
    return true;
}

// "vw INDEX JOINT WEIGHT [JOINT WEIGHT]...": up to four joints by name for the vertex of that "v" line.
bool ParseWeights(std::istringstream& words, std::vector<MeshSkinning::VertexWeights>& weights, std::string& reason)
{
    long index = 0;
    size_t at = 0;
    if (!(words >> index))
        return reason = "expected vw INDEX JOINT WEIGHT [JOINT WEIGHT]...", false;
    // The list has one entry for each "v" line so far, so -1 names the latest vertex.
    if (!Resolve(index, weights.size(), "vertex", at, reason))
        return false;
    // A count of 0 marks a vertex without weights; AddWeights relies on the same test.
    if (weights[at].iCount)
        return reason = "vertex " + std::to_string(index) + " has weights already", false;
    MeshSkinning::VertexWeights vertex;
    std::string joint;
    while (words >> joint)
    {
        // Checked before the count is used as a position in aWeights below.
        if (vertex.iCount == MeshSkinning::kMaxInfluences)
            return reason = "more than " + std::to_string(MeshSkinning::kMaxInfluences) + " joints for one vertex", false;
        std::string number;
        float& weight = vertex.aWeights[vertex.iCount];
        // The weight goes into the next slot at once, but the slot counts only when iCount rises,
        // after the duplicate check. That check therefore compares the joint with earlier ones
        // only.
        if (!(words >> number) || !ToolArguments::ParseNumber(number, weight) || weight < 0.0f)
            return reason = "joint '" + joint + "' has no weight of 0 or more", false;
        for (uint32 i = 0; i < vertex.iCount; ++i)
            if (vertex.aKeys[i] == MeshSkinning::GetJointKey(joint))
                return reason = "joint '" + joint + "' twice for one vertex", false;
        vertex.aKeys[vertex.iCount++] = MeshSkinning::GetJointKey(joint);
    }
    if (!vertex.iCount)
        return reason = "expected vw INDEX JOINT WEIGHT [JOINT WEIGHT]...", false;
    // Stored only once the whole line has passed.
    weights[at] = vertex;
    return true;
}

// The corners' weights, when some corner has any: then every one must.
bool AddWeights(GFXMeshSubset& subset, const Part& part, const std::vector<MeshSkinning::VertexWeights>& weights, std::string& error)
{
    // Holds the weights of the weighted corners in corner order. When its size equals the number
    // of corners none was skipped, so entry i belongs to vertex i of the subset.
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

// Builds one subset with a vertex for each corner. The order matters: normals and weights are set
// while vertex v is still corner v, and Optimize, which may merge and move vertices, comes last.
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
    // The buffer must be attached before ComputeFaceNormals, which is called on the subset. The
    // subset's reference also keeps `vertices` usable after the Release.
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
    // One part exists from the start, so back() is valid for faces before the first "usemtl". A
    // "usemtl" opens another part only when the current one has corners, so repeated ones add no
    // empty parts between.
    std::vector<Part> parts(1);
    std::istringstream lines(text);
    std::string line;
    for (uint32 number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream words(line);
        std::string kind;
        // A blank line leaves `kind` empty. Like any keyword not handled below, it matches no
        // branch and is passed over.
        words >> kind;
        bool good = true;
        std::string reason;
        if (kind == "v" || kind == "vn")
        {
            Vector3 v;
            // The comma expression sets the reason and yields false; it runs only when the test
            // before it fails. The checks below use the same form.
            good = (words >> v.x >> v.y >> v.z && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) || (reason = "expected three finite numbers", false);
            // Past it, bounds and distances squared leave the float range and the physics refuses the collider.
            char far[96];
            std::snprintf(far, sizeof far, "a position farther than %g from 0, past which the engine's bounds and physics fail", DYNInputCheck::kMaxCoordinate);
            good = good && (kind != "v" || DYNInputCheck::IsInWorld(v) || (reason = far, false));
            (kind == "v" ? positions : normals).push_back(v);
            // Keeps `weights` as long as `positions`, so that a corner's iVertex is valid in both.
            if (kind == "v")
                weights.emplace_back();
        }
        else if (kind == "vt")
        {
            Vector2 uv;
            good = (words >> uv.x >> uv.y && std::isfinite(uv.x) && std::isfinite(uv.y)) || (reason = "expected two finite numbers", false);
            uvs.push_back(uv);
        }
        else if (kind == "vw")
            good = ParseWeights(words, weights, reason);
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
                good = ParseCorner(token, positions, uvs, normals, corner, hasNormal, reason);
                parts.back().bNormals = parts.back().bNormals && hasNormal;
                polygon.push_back(corner);
            }
            good = good && (polygon.size() >= 3 || (reason = "a face needs three corners", false));
            // Fans the polygon about its first corner, n corners giving n - 2 triangles: a quad 0
            // 1 2 3 becomes 0 1 2 and 0 2 3. The order of the corners, and so the winding, is
            // kept.
            for (size_t i = 1; good && i + 1 < polygon.size(); ++i)
                parts.back().aCorners.insert(parts.back().aCorners.end(), {polygon[0], polygon[i], polygon[i + 1]});
        }
        if (!good)
        {
            // The first bad line ends the read, before any subset has been added to the mesh.
            error = "line " + std::to_string(number) + ": " + reason + ": " + line;
            return false;
        }
    }
    // Text that is no OBJ file (empty, or an image) reads as no face at all.
    if (std::all_of(parts.begin(), parts.end(), [](const Part& part) { return part.aCorners.empty(); }))
    {
        error = "no face (an \"f\" line): the mesh would draw nothing";
        return false;
    }
    // Triangles whose corners lie on one line cover no pixel.
    const auto flat = [](const Corner* triangle) {
        return Cross(triangle[1].oPosition - triangle[0].oPosition, triangle[2].oPosition - triangle[0].oPosition).GetSquaredLength() == 0.0f;
    };
    // One triangle with area anywhere is enough. Without any the read only warns and still builds
    // the subsets.
    bool drawn = false;
    for (const Part& part : parts)
        for (size_t i = 0; i + 2 < part.aCorners.size() && !drawn; i += 3)
            drawn = !flat(&part.aCorners[i]);
    if (!drawn)
        Log::Warning(LogCategory::kExport, "every face has its corners on one point or line: the mesh draws nothing");
    // A "usemtl" with no face after it leaves an empty last part, which is skipped.
    for (const Part& part : parts)
        if (!part.aCorners.empty() && !AddSubset(mesh, part, weights, error))
            return false;
    return true;
}
}
