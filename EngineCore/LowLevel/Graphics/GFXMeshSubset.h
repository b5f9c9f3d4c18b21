#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class File;
class GFXCullingTree;
class GFXIndexBuffer;
class GFXSkeleton;
class GFXVertexBuffer;

// One drawable part of a mesh: a vertex buffer, optional indices, tangents and levels of detail, the
// skeleton joints its skinning indices name, a bounding box and a culling tree built on demand.
class GFXMeshSubset
{
public:
    enum Flag : uint32
    {
        kFlagIndexed = 0x1,
        kFlagLODs = 0x2,
        kFlagSkinned = 0x4,
        kFlagTangents = 0x10,
        kFlagNonDegenerate = 0x20,
        kFlagCullingTree = 0x40,
        kFlagFlatBuffers = 0x80,
        // Derived data, never written.
        kFlagsDerived = 0x40 | 0x80
    };
    enum PrimitiveType : uint32
    {
        kTriangleList,
        kTriangleStrip,
        kTriangleFan,
        kLineList,
        kLineStrip,
        kPrimitiveTypeCount
    };
    enum class LoadResult
    {
        kLoaded,
        // The block was read whole but its contents do not hold together: the subset is left out.
        kRefused,
        // The stream cannot be followed past this block.
        kBroken
    };

    struct GFXLODInfo
    {
        GFXIndexBuffer* pIndexBuffer;
        float fThreshold;
    };
    // A joint info's index before binding, or when the skeleton lacks its key.
    static constexpr uint32 kNoJoint = 255;
    // A vertex names its joints by a byte, so only this many entries of the table are reachable.
    static constexpr uint32 kVertexJoints = 256;

    struct GFXJointInfo
    {
        uint32 iKey;
        uint32 iJointIndex;
    };

    GFXMeshSubset() = default;
    ~GFXMeshSubset() { Clear(); }
    GFXMeshSubset(const GFXMeshSubset&) = delete;
    GFXMeshSubset& operator=(const GFXMeshSubset&) = delete;

    // Releases every buffer, LOD, joint and the culling tree.
    void Clear();

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] uint32 GetPrimitiveType() const { return iPrimitiveType; }
    void SetPrimitiveType(uint32 type) { iPrimitiveType = type; }
    [[nodiscard]] const Box& GetBoundingBox() const { return oBox; }
    void SetBoundingBox(const Vector3& min, const Vector3& max) { oBox = Box(min, max); }
    [[nodiscard]] GFXVertexBuffer* GetVertexBuffer() const { return pVertexBuffer; }
    [[nodiscard]] GFXIndexBuffer* GetIndexBuffer() const { return pIndexBuffer; }
    [[nodiscard]] GFXVertexBuffer* GetTangentBuffer() const { return pTangentBuffer; }
    // One vertex (and tangent) per index, built on demand; a subset without indices draws its own
    // buffers as they are.
    [[nodiscard]] GFXVertexBuffer* GetFlatVertexBuffer() const { return pFlatVertexBuffer; }
    [[nodiscard]] GFXVertexBuffer* GetFlatTangentBuffer() const { return pFlatTangentBuffer; }
    [[nodiscard]] GFXCullingTree* GetCullingTree() const { return pCullingTree; }
    void SetVertexBuffer(GFXVertexBuffer* buffer);
    void SetIndexBuffer(GFXIndexBuffer* buffer);
    void DestroyTangentBuffer();
    bool BuildFlatVertexBuffer();
    void DestroyFlatBuffers();

    [[nodiscard]] const Array<GFXLODInfo, kMemoryTagMeshes>& GetLODs() const { return aLODs; }
    void AddLOD(GFXIndexBuffer* buffer, float threshold);
    void SetLOD(uint32 position, GFXIndexBuffer* buffer, float threshold);
    void RemoveAllLODs();
    // The index buffer to draw at `value`: later LODs as the value falls below their thresholds.
    [[nodiscard]] GFXIndexBuffer* GetLODIndexBuffer(float value) const;

    [[nodiscard]] const Array<GFXJointInfo, kMemoryTagMeshes>& GetJointInfos() const { return aJointInfos; }
    void AddJointInfo(uint32 key);
    void BindJoints(const GFXSkeleton* skeleton);
    // Table entries that weighted vertices use but that name no bound joint (none, or past the
    // table): their weights get no skin matrix. Returns how many, the lowest in `first`.
    [[nodiscard]] uint32 CountUnboundWeightedJoints(uint32& first) const;

    bool ComputeBoundingBox();
    bool ComputeTangents();
    bool ComputeFaceNormals();
    bool ComputeSmoothNormals();
    bool SmoothNormalsByAngle(float angle);
    bool Morph(const GFXMeshSubset* base, const GFXMeshSubset* target, float factor, bool positions, bool normals, bool tangents, float maxDistance);
    // Welds equal vertices, drops unused ones and orders the triangles for the vertex cache.
    bool Optimize();
    // Orders the triangles by how far along `axis` from the box's minimum their nearest corner lies.
    bool SortIndicesAlongAxis(const Vector3& axis);
    // An indexed triangle list becomes a plain list of one vertex per index; the indices, LODs and
    // tangents go. False, with nothing changed, for any other subset or an index past the vertices.
    bool RebuildVertexBufferFromIndices();
    bool CreateSequentialIndexBuffer();
    void UpdateNonDegenerateFlag();
    bool Copy(const GFXMeshSubset* source);
    bool BuildCullingTree(uint32 maxDepth);
    void DestroyCullingTree();
    [[nodiscard]] uint32 GetDataSize() const;

    // The subset block of a mesh file of `version`. Counts and indices are held against the data:
    // indices past the vertex count refuse the subset with a log line.
    LoadResult Load(File& file, uint8 version);
    bool Save(File& file);

private:
    // Per vertex, the normalised sum of the face normals of the corners at the same place.
    bool ComputeSmoothNormalArray(Array<Vector3, kMemoryTagMeshes>& normals);
    // `flat` becomes one element of `source` per index, the buffer kept when its count and format fit.
    bool FillFlatBuffer(GFXVertexBuffer*& flat, GFXVertexBuffer* source) const;
    // False, with a log line, when an index of `buffer` names no vertex.
    bool CheckIndices(const GFXIndexBuffer* buffer, const char* what) const;

    uint32 iFlags = 0;
    uint32 iPrimitiveType = kTriangleList;
    Box oBox;
    GFXIndexBuffer* pIndexBuffer = nullptr;
    GFXVertexBuffer* pVertexBuffer = nullptr;
    GFXVertexBuffer* pTangentBuffer = nullptr;
    GFXVertexBuffer* pFlatVertexBuffer = nullptr;
    GFXVertexBuffer* pFlatTangentBuffer = nullptr;
    Array<GFXLODInfo, kMemoryTagMeshes> aLODs;
    Array<GFXJointInfo, kMemoryTagMeshes> aJointInfos;
    GFXCullingTree* pCullingTree = nullptr;
};
}
