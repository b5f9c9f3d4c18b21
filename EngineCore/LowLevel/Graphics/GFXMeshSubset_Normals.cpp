#include "EngineCore/LowLevel/Foundation/ScriptWork.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSorting.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPositionGrid.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Vectors = Array<Vector3, kMemoryTagMeshes>;
constexpr auto kPosition = GFXVertexBuffer::kPosition;
constexpr auto kNormal = GFXVertexBuffer::kNormal;

// The corners of the triangles of a list: index triples, or vertex triples without indices. Triangles
// with a corner past the vertices are passed over.
template <typename Visit>
void ForEachTriangle(const GFXVertexBuffer& vertices, const GFXIndexBuffer* indices, Visit&& visit)
{
    const uint32 vertexCount = vertices.GetVertexCount();
    const uint32 count = indices ? indices->GetIndexCount() : vertexCount;
    for (uint32 t = 0; t + 3 <= count; t += 3)
    {
        const uint32 c[3] = {indices ? indices->ReadIndex(t) : t, indices ? indices->ReadIndex(t + 1) : t + 1, indices ? indices->ReadIndex(t + 2) : t + 2};
        if (c[0] < vertexCount && c[1] < vertexCount && c[2] < vertexCount)
            visit(t, c);
    }
}

const Vector3& Position(const GFXVertexBuffer& vertices, uint32 v) { return *vertices.GetComponent<Vector3>(v, kPosition); }

Vector3 FaceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2) { return Cross((p1 - p0).GetNormalized(), (p2 - p1).GetNormalized()); }

// Vertices closer than this on each axis share a place when normals are smoothed by angle.
constexpr float kSmoothingTolerance = 0.00001f;
// What smoothing by angle costs the script that asks for it, in instructions of its budget: per
// vertex (placing it in the grid and finding the cells around it), and per pair of vertices that
// share cells, about 0.3 of the nanoseconds each takes.
constexpr uint64 kSmoothingInstructionsPerVertex = 150;
constexpr uint64 kSmoothingInstructionsPerPair = 2;

bool SamePlace(const Vector3& a, const Vector3& b, float tolerance)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}
}

bool GFXMeshSubset::ComputeTangents()
{
    if (iPrimitiveType != kTriangleList || !pVertexBuffer)
        return false;
    const uint32 count = pVertexBuffer->GetVertexCount();
    if (!count)
        return true;
    if (!pVertexBuffer->HasComponent(kPosition) || !pVertexBuffer->HasComponent(kNormal) || !pVertexBuffer->HasComponent(GFXVertexBuffer::kTexCoord0))
        return false;
    DestroyTangentBuffer();
    GFXVertexBuffer* tangents = nullptr;
    Vectors first, second;
    if (!GFXVertexBuffer::Create(4, GFXBufferData::kDynamicStatic, 0, count, tangents, GFXBufferData::GetDefaultHost()) ||
        first.AddEmpty(count) == kNotFound || second.AddEmpty(count) == kNotFound || !tangents->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        if (tangents)
            tangents->Release();
        return false;
    }
    const GFXVertexBuffer& vertices = *pVertexBuffer;
    ForEachTriangle(vertices, pIndexBuffer, [&](uint32, const uint32 (&c)[3]) {
        const Vector2& tex1 = *vertices.GetComponent<Vector2>(c[0], GFXVertexBuffer::kTexCoord0);
        const Vector2& tex2 = *vertices.GetComponent<Vector2>(c[1], GFXVertexBuffer::kTexCoord0);
        const Vector2& tex3 = *vertices.GetComponent<Vector2>(c[2], GFXVertexBuffer::kTexCoord0);
        const Vector3 e1 = Position(vertices, c[1]) - Position(vertices, c[0]);
        const Vector3 e2 = Position(vertices, c[2]) - Position(vertices, c[0]);
        const float s1 = tex2.x - tex1.x, s2 = tex3.x - tex1.x, t1 = tex2.y - tex1.y, t2 = tex3.y - tex1.y;
        float r = s1 * t2 - s2 * t1;
        r = std::fabs(r) >= 0.000001f ? 1.0f / r : 0.0f;
        const Vector3 u = (t2 * e1 - t1 * e2) * r;
        const Vector3 w = (s1 * e2 - s2 * e1) * r;
        for (uint32 k = 0; k < 3; ++k)
        {
            first[c[k]] += u;
            second[c[k]] += w;
        }
    });
    for (uint32 v = 0; v < count; ++v)
    {
        const Vector3& n = *vertices.GetComponent<Vector3>(v, kNormal);
        const Vector3 t = first[v];
        const Vector3 tangent = (t - n * Dot(n, t)).GetNormalized();
        const float handedness = Dot(Cross(n, t), second[v]) < 0.0f ? -1.0f : 1.0f;
        *tangents->GetLockedComponent<Vector4>(v, GFXVertexBuffer::kTangent) = Vector4(tangent.x, tangent.y, tangent.z, handedness);
    }
    tangents->Unlock();
    pTangentBuffer = tangents;
    iFlags |= kFlagTangents;
    if (iFlags & kFlagFlatBuffers)
        BuildFlatVertexBuffer();
    return true;
}

bool GFXMeshSubset::ComputeFaceNormals()
{
    if (iPrimitiveType != kTriangleList || !pVertexBuffer || !pVertexBuffer->HasComponent(kPosition) || !pVertexBuffer->HasComponent(kNormal))
        return false;
    if (!pVertexBuffer->GetVertexCount() || !pVertexBuffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
        return true;
    GFXVertexBuffer& vertices = *pVertexBuffer;
    // Unit length: the cross of two unit edges is shorter by the sine of their angle (0.707 for the
    // diagonal half of a square), and lighting takes normals as unit vectors.
    ForEachTriangle(vertices, pIndexBuffer, [&](uint32, const uint32 (&c)[3]) {
        const Vector3 normal = FaceNormal(Position(vertices, c[0]), Position(vertices, c[1]), Position(vertices, c[2])).GetNormalized();
        for (uint32 k = 0; k < 3; ++k)
            *vertices.GetLockedComponent<Vector3>(c[k], kNormal) = normal;
    });
    vertices.Unlock();
    return true;
}

bool GFXMeshSubset::ComputeSmoothNormalArray(Array<Vector3, kMemoryTagMeshes>& normals)
{
    if (iPrimitiveType != kTriangleList || !pVertexBuffer || !pVertexBuffer->HasComponent(kPosition) || !pVertexBuffer->HasComponent(kNormal))
        return false;
    const GFXVertexBuffer& vertices = *pVertexBuffer;
    const uint32 count = vertices.GetVertexCount();
    // Vertices no corner uses keep the normal they have.
    normals.RemoveAll(false);
    if (normals.AddEmpty(count, false) == kNotFound)
        return false;
    for (uint32 v = 0; v < count; ++v)
        normals[v] = *vertices.GetComponent<Vector3>(v, kNormal);
    struct Corner
    {
        uint32 iVertex;
        Vector3 oFaceNormal;
    };
    Array<Corner, kMemoryTagMeshes> corners;
    ForEachTriangle(vertices, pIndexBuffer, [&](uint32, const uint32 (&c)[3]) {
        const Vector3 normal = FaceNormal(Position(vertices, c[0]), Position(vertices, c[1]), Position(vertices, c[2])).GetNormalized();
        for (uint32 k = 0; k < 3; ++k)
            corners.Add({c[k], normal});
    });
    ComputeBoundingBox();
    GFXMeshSorting sorted;
    if (!sorted.Build(corners.GetCount(), [&](uint32 k) { return (Position(vertices, corners[k].iVertex) - oBox.oMin).GetLength(); }))
        return false;
    for (uint32 k = 0; k < corners.GetCount(); ++k)
    {
        const Vector3& p = Position(vertices, corners[k].iVertex);
        Vector3 sum;
        sorted.ForEachNear(k, [&](uint32 other) {
            if (SamePlace(Position(vertices, corners[other].iVertex), p, 0.0001f))
                sum += corners[other].oFaceNormal;
        });
        normals[corners[k].iVertex] = sum.GetNormalized();
    }
    return true;
}

bool GFXMeshSubset::ComputeSmoothNormals()
{
    Vectors normals;
    if (!ComputeSmoothNormalArray(normals))
        return false;
    if (normals.GetCount() && pVertexBuffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < normals.GetCount(); ++v)
            *pVertexBuffer->GetLockedComponent<Vector3>(v, kNormal) = normals[v];
        pVertexBuffer->Unlock();
    }
    return true;
}

// Each normal becomes the normalised sum of the normals at its place that lie within the angle of it;
// false, with nothing changed, when the budget of the script that runs does not cover the work.
bool GFXMeshSubset::SmoothNormalsByAngle(float angle)
{
    if (!pVertexBuffer || !pVertexBuffer->GetVertexCount() || angle <= 0.0f || !pVertexBuffer->HasComponent(kPosition) ||
        !pVertexBuffer->HasComponent(kNormal))
        return true;
    const GFXVertexBuffer& vertices = *pVertexBuffer;
    const uint32 count = vertices.GetVertexCount();
    GFXPositionGrid grid;
    if (!grid.Build(count, kSmoothingTolerance, [&](uint32 v) { return Position(vertices, v); }))
        return false;
    // Vertices piled at one place still meet pair by pair: the pairs are counted and paid for before
    // any normal changes, and what the budget does not cover is not done.
    uint64 candidates = 0;
    for (uint32 j = 0; j < count; ++j)
        candidates += grid.CountNear(Position(vertices, j));
    if (!ScriptWork::Pay(count * kSmoothingInstructionsPerVertex + candidates * kSmoothingInstructionsPerPair))
        return false;
    Vectors copied;
    Array<uint32, kMemoryTagMeshes> joined;
    if (copied.AddEmpty(count, false) == kNotFound || !pVertexBuffer->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0))
        return false;
    for (uint32 v = 0; v < count; ++v)
        copied[v] = *vertices.GetComponent<Vector3>(v, kNormal);
    const float limit = std::cos(angle);
    for (uint32 j = 0; j < count; ++j)
    {
        const Vector3& p = Position(vertices, j);
        joined.RemoveAll(false);
        grid.ForEachNear(p, [&](uint32 k) {
            if (SamePlace(Position(vertices, k), p, kSmoothingTolerance) && Dot(copied[k], copied[j]) >= limit)
                joined.Add(k);
        });
        // Summed in vertex order, so that every vertex of a group gets the very same normal.
        std::sort(joined.begin(), joined.end());
        Vector3 sum;
        for (uint32 k : joined)
            sum += copied[k];
        *pVertexBuffer->GetLockedComponent<Vector3>(j, kNormal) = sum.GetNormalized();
    }
    pVertexBuffer->Unlock();
    return true;
}

bool GFXMeshSubset::Morph(const GFXMeshSubset* base, const GFXMeshSubset* target, float factor, bool positions, bool normals, bool tangents,
                          float maxDistance)
{
    if (!base || !target || !base->pVertexBuffer || !target->pVertexBuffer || !pVertexBuffer)
        return false;
    uint32 count = pVertexBuffer->GetVertexCount();
    count = base->pVertexBuffer->GetVertexCount() < count ? base->pVertexBuffer->GetVertexCount() : count;
    count = target->pVertexBuffer->GetVertexCount() < count ? target->pVertexBuffer->GetVertexCount() : count;
    if (!count)
        return true;
    factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    const GFXVertexBuffer& a = *base->pVertexBuffer;
    const GFXVertexBuffer& b = *target->pVertexBuffer;
    auto blend = [&](GFXVertexBuffer& out, const GFXVertexBuffer& from, const GFXVertexBuffer& to, GFXVertexBuffer::Component component, uint32 floats,
                     bool limited) {
        if (!out.HasComponent(component) || !from.HasComponent(component) || !to.HasComponent(component))
            return;
        for (uint32 v = 0; v < count; ++v)
        {
            const float* fa = from.GetComponent<float>(v, component);
            const float* fb = to.GetComponent<float>(v, component);
            float* result = out.GetLockedComponent<float>(v, component);
            if (limited)
            {
                // A move capped at the distance: the factor plays no part.
                const Vector3 delta(fb[0] - fa[0], fb[1] - fa[1], fb[2] - fa[2]);
                const float length = delta.GetLength();
                const Vector3 moved = std::fabs(length) >= 0.000001f ? delta * (maxDistance / length < 1.0f ? maxDistance / length : 1.0f) : Vector3();
                result[0] = fa[0] + moved.x, result[1] = fa[1] + moved.y, result[2] = fa[2] + moved.z;
                continue;
            }
            for (uint32 i = 0; i < floats; ++i)
                result[i] = fa[i] + factor * (fb[i] - fa[i]);
        }
    };
    if ((positions || normals) && pVertexBuffer->Lock(GFXBufferData::kLockWrite, 0, count, 0))
    {
        if (positions)
            blend(*pVertexBuffer, a, b, kPosition, 3, maxDistance > 0.0f);
        if (normals)
            blend(*pVertexBuffer, a, b, kNormal, 3, false);
        pVertexBuffer->Unlock();
    }
    const bool haveTangents = (iFlags & kFlagTangents) && (base->iFlags & kFlagTangents) && (target->iFlags & kFlagTangents);
    if (tangents && haveTangents && pTangentBuffer->GetVertexCount() >= count && base->pTangentBuffer->GetVertexCount() >= count &&
        target->pTangentBuffer->GetVertexCount() >= count && pTangentBuffer->Lock(GFXBufferData::kLockWrite, 0, count, 0))
    {
        blend(*pTangentBuffer, *base->pTangentBuffer, *target->pTangentBuffer, GFXVertexBuffer::kTangent, 4, false);
        pTangentBuffer->Unlock();
    }
    return true;
}
}
