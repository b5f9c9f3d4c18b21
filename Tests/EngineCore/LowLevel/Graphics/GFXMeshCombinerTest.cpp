/*
 * Bakes small tetrahedron meshes into one target mesh through the combiner and compares the result
 * with triangles worked out separately. The fixture owns a target mesh and the instance that wraps
 * it, and makes each child as a one-subset mesh with its own instance. A test hands children and
 * placements to a combiner over the target, calls Finish when it has added them all, then reads
 * the target's buffers back. Other cases check how children are split into subsets, how texture
 * coordinates are baked, and which instances are refused.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshCombiner.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <list>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::MakeIndices;
using Testing::MakeVertices;
using Testing::MeshVertex;
using Triangle = std::array<Vector3, 3>;

// Writes only the x scale and the translation; the other elements stay as the default constructor
// leaves them. The translation sits in elements 12 to 14. A negative scaleX mirrors, and a scaleX
// of 2 stretches along x alone, which also bends normals out of unit length.
Matrix44 Placement(float scaleX, const Vector3& translation)
{
    Matrix44 m;
    m.m[0] = scaleX;
    m.m[12] = translation.x;
    m.m[13] = translation.y;
    m.m[14] = translation.z;
    return m;
}

// The triangles a subset draws, corner positions in order.
std::vector<Triangle> TrianglesOf(const GFXMeshSubset* subset)
{
    // Without an index buffer the vertices are taken in order as corners. The loop tests c + 2 <
    // corners rather than subtracting from an unsigned count, so zero corners give no triangles
    // and a leftover corner or two is dropped: 4 corners give one triangle.
    std::vector<Triangle> triangles;
    const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    const GFXIndexBuffer* indices = subset->GetIndexBuffer();
    const uint32 corners = indices ? indices->GetIndexCount() : vertices->GetVertexCount();
    for (uint32 c = 0; c + 2 < corners; c += 3)
    {
        Triangle triangle;
        for (uint32 k = 0; k < 3; ++k)
            triangle[k] = Testing::PositionOf(vertices, indices ? indices->ReadIndex(c + k) : c + k);
        triangles.push_back(triangle);
    }
    return triangles;
}

// What a child contributes, worked out apart: each triangle carried by the matrix, turned back when
// the matrix mirrors.
std::vector<Triangle> Expected(const GFXMeshSubset* subset, const Matrix44& m, bool mirrored)
{
    // Swapping the first and last corner turns (a, b, c) into (c, b, a). The comparison goes
    // corner by corner, so the combiner has to produce this very order; (a, c, b) has the same
    // winding but would not match.
    std::vector<Triangle> triangles = TrianglesOf(subset);
    for (Triangle& triangle : triangles)
    {
        for (Vector3& corner : triangle)
            corner = m.TransformPoint(corner);
        if (mirrored)
            std::swap(triangle[0], triangle[2]);
    }
    return triangles;
}

// Triangle order and corner order both count. The size check ends this helper before the loop can
// index past the shorter list, but it does not end the calling test. The components are read as
// three consecutive floats starting at x.
void ExpectSameTriangles(const std::vector<Triangle>& actual, const std::vector<Triangle>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t t = 0; t < actual.size(); ++t)
        for (uint32 k = 0; k < 3; ++k)
            for (uint32 axis = 0; axis < 3; ++axis)
                EXPECT_NEAR((&actual[t][k].x)[axis], (&expected[t][k].x)[axis], 1e-5f) << "triangle " << t << " corner " << k;
}

// The normals are all of unit length, the last one because 0.36 + 0.64 = 1, so a normal that comes
// out at another length was changed by the baking. Vertex 1 has both position and normal on the x
// axis, the axis Placement scales.
std::vector<MeshVertex> Tetrahedron()
{
    return {{Vector3(0, 0, 0), Vector3(0, 0, -1), Vector2(0, 0)},
            {Vector3(1, 0, 0), Vector3(1, 0, 0), Vector2(1, 0)},
            {Vector3(0, 1, 0), Vector3(0, 1, 0), Vector2(0, 1)},
            {Vector3(0, 0, 1), Vector3(0, 0.6f, 0.8f), Vector2(0.5f, 0.5f)}};
}

class GFXMeshCombinerTest : public Testing::MaterialResourceTest
{
protected:
    // The factory must know how to create a mesh before the first temporary one is asked for, both
    // here and in Child.
    GFXMeshCombinerTest()
    {
        oHost.oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        pStone = Named<GFXMaterial>("Stone");
        pTarget = static_cast<GFXMesh*>(oHost.oFactory.CreateTemporaryResource(GFXMesh::kResourceType));
        oTarget.SetMesh(pTarget);
    }
    ~GFXMeshCombinerTest() override
    {
        // The instance lets go of the mesh before the fixture gives up the reference it got on
        // creation. The children are destroyed after this body and before the base class.
        oTarget.SetMesh(nullptr);
        pTarget->Release();
    }

    // An instance of a new mesh of one subset, with `material`.
    GFXMeshInstance* Child(const std::vector<MeshVertex>& vertices, const std::vector<uint32>& indices, GFXMaterial* material)
    {
        // Each buffer and the mesh are released here as soon as they are handed over, so the
        // subset and the instance are what keep them alive for the tests that read
        // child->GetMesh() later. Empty indices leave the subset with no index buffer at all,
        // which is how a non-indexed child is made.
        GFXMesh* mesh = static_cast<GFXMesh*>(oHost.oFactory.CreateTemporaryResource(GFXMesh::kResourceType));
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* buffer = MakeVertices(vertices);
        subset->SetVertexBuffer(buffer);
        buffer->Release();
        if (!indices.empty())
        {
            GFXIndexBuffer* index = MakeIndices(indices);
            subset->SetIndexBuffer(index);
            index->Release();
        }
        aChildren.emplace_back();
        GFXMeshInstance& instance = aChildren.back();
        instance.SetMesh(mesh);
        mesh->Release();
        instance.SetSubsetMaterial(0, material);
        return &instance;
    }

    // Four faces over four vertices, wound so that the cross product of each triangle's edges
    // points out of the solid. For 0, 2, 1 it is (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    const std::vector<uint32> kFaces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    GFXMaterial* pStone = nullptr;
    GFXMesh* pTarget = nullptr;
    GFXMeshInstance oTarget;
    // A list, because Child returns pointers to its elements and tests hold several at once; a
    // vector could move them when it grows.
    std::list<GFXMeshInstance> aChildren;
};

TEST_F(GFXMeshCombinerTest, ChildrenOfOneMaterialShareOneSubset)
{
    // The last placement doubles x. That child's vertices land at 8 to 11, so vertex 9 is its
    // vertex 1, whose normal lies along the stretched axis and has to be normalized again after
    // the transform.
    const Matrix44 placements[] = {Placement(1, Vector3(0, 0, 0)), Placement(1, Vector3(5, 0, 0)), Placement(2, Vector3(0, 3, 1))};
    GFXMeshCombiner combiner(oTarget);
    std::vector<Triangle> expected;
    for (const Matrix44& placement : placements)
    {
        GFXMeshInstance* child = Child(Tetrahedron(), kFaces, pStone);
        ASSERT_TRUE(GFXMeshCombiner::CanCombine(*child));
        combiner.Add(*child, placement);
        // The expected triangles are appended in the order of the Add calls, so the combined
        // subset must keep the children in that order too.
        const std::vector<Triangle> own = Expected(child->GetMesh()->GetSubset(0), placement, false);
        expected.insert(expected.end(), own.begin(), own.end());
    }
    combiner.Finish();
    ASSERT_EQ(pTarget->GetSubsetCount(), 1u);
    EXPECT_EQ(oTarget.GetSubsetMaterial(0), pStone);
    EXPECT_EQ(pTarget->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 12u);
    const std::vector<uint32> indices = Testing::ReadIndices(pTarget->GetSubset(0)->GetIndexBuffer());
    ASSERT_EQ(indices.size(), 36u);
    // Each child brings 12 indices and 4 vertices, so its indices are shifted by 4 for each child
    // before it. Index 13 belongs to the second child: kFaces[1] + 4 * 1 = 6.
    for (uint32 i = 0; i < 36; ++i)
        EXPECT_EQ(indices[i], kFaces[i % 12] + 4 * (i / 12));
    // The box reaches x = 6 through the second child, 1 + 5; the stretched child only gets to 2.
    ExpectSameTriangles(TrianglesOf(pTarget->GetSubset(0)), expected);
    // Scaled normals are unit again.
    EXPECT_NEAR(Testing::NormalOf(pTarget->GetSubset(0)->GetVertexBuffer(), 9).GetLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(pTarget->GetBoundingBox().oMax.x, 6.0f, 1e-5f);
}

TEST_F(GFXMeshCombinerTest, MirroredChildrenKeepTheirWinding)
{
    // Both ways of storing triangles are tried, since winding is turned by reordering indices in
    // one and has no indices to reorder in the other.
    for (bool indexed : {true, false})
    {
        SCOPED_TRACE(indexed);
        // Each pass has its own target, so the subset count of 1 speaks for that pass alone.
        GFXMesh* target = static_cast<GFXMesh*>(oHost.oFactory.CreateTemporaryResource(GFXMesh::kResourceType));
        GFXMeshInstance instance;
        instance.SetMesh(target);
        // Writes the shared vertices out as 12 separate corners, so the non-indexed child draws
        // the same four triangles as the indexed one.
        std::vector<MeshVertex> corners;
        for (uint32 index : kFaces)
            corners.push_back(Tetrahedron()[index]);
        GFXMeshInstance* child = indexed ? Child(Tetrahedron(), kFaces, pStone) : Child(corners, {}, pStone);
        // Negating x alone makes the determinant negative. Without the corner swap the faces would
        // turn inside out.
        const Matrix44 mirror = Placement(-1, Vector3(1, 2, 3));
        GFXMeshCombiner combiner(instance);
        combiner.Add(*child, mirror);
        combiner.Finish();
        ASSERT_EQ(target->GetSubsetCount(), 1u);
        ExpectSameTriangles(TrianglesOf(target->GetSubset(0)), Expected(child->GetMesh()->GetSubset(0), mirror, true));
        const GFXVertexBuffer* vertices = target->GetSubset(0)->GetVertexBuffer();
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
            EXPECT_NEAR(Testing::NormalOf(vertices, v).GetLength(), 1.0f, 1e-5f);
        instance.SetMesh(nullptr);
        target->Release();
    }
}

TEST_F(GFXMeshCombinerTest, SubsetsSplitByMaterialColoursAndVertexCount)
{
    GFXMaterial* moss = Named<GFXMaterial>("Moss");
    GFXMeshCombiner combiner(oTarget);
    // The first three children open subsets 0, 1 and 2. The third has the first one's material but
    // no indices, so it cannot join that subset.
    combiner.Add(*Child(Tetrahedron(), kFaces, pStone), Matrix44());
    combiner.Add(*Child(Tetrahedron(), kFaces, moss), Matrix44());
    combiner.Add(*Child(Tetrahedron(), {}, pStone), Matrix44());
    GFXMeshInstance* coloured = Child(Tetrahedron(), kFaces, pStone);
    GFXVertexBuffer* colors = nullptr;
    // One colour for each of the tetrahedron's four vertices. The colours belong to the instance,
    // not the mesh, and alone keep this child out of subset 0, whose material and indexing it
    // shares.
    ASSERT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0, 4, colors, nullptr));
    coloured->SetSubsetVertexColorBuffer(0, colors);
    colors->Release();
    combiner.Add(*coloured, Matrix44());
    // Counted before Finish, so a subset has to exist as soon as the child that needs it is added.
    EXPECT_EQ(pTarget->GetSubsetCount(), 4u);
    ASSERT_NE(oTarget.GetSubsetVertexColorBuffer(3), nullptr);
    EXPECT_EQ(oTarget.GetSubsetVertexColorBuffer(3)->GetVertexCount(), 4u);

    // 40,000 vertices twice do not fit one subset of 16-bit indices.
    std::vector<MeshVertex> many(40000, Tetrahedron()[1]);
    // These have no indices, so they do not join the indexed moss subset 1. The first opens subset
    // 4; together they would hold 80,000 vertices, beyond the 65,536 that 16 bits can number, so
    // the second opens subset 5.
    combiner.Add(*Child(many, {}, moss), Matrix44());
    combiner.Add(*Child(many, {}, moss), Matrix44());
    combiner.Finish();
    ASSERT_EQ(pTarget->GetSubsetCount(), 6u);
    EXPECT_EQ(pTarget->GetSubset(4)->GetVertexBuffer()->GetVertexCount(), 40000u);
    EXPECT_EQ(pTarget->GetSubset(5)->GetVertexBuffer()->GetVertexCount(), 40000u);
}

TEST_F(GFXMeshCombinerTest, EffectMap0ScaleAndOffsetAreBakedIn)
{
    GFXMeshInstance* child = Child(Tetrahedron(), kFaces, pStone);
    child->SetEffectMap0AdditionalUVScale(0, 2.0f, 2.0f);
    child->SetEffectMap0AdditionalUVOffset(0, 0.0f, 0.25f);
    ASSERT_TRUE(GFXMeshCombiner::CanCombine(*child));
    GFXMeshCombiner combiner(oTarget);
    combiner.Add(*child, Matrix44());
    const GFXVertexBuffer* vertices = pTarget->GetSubset(0)->GetVertexBuffer();
    // Scale goes before offset: v = 1 becomes 1 * 2 + 0.25 = 2.25, where the other order would
    // give 2.5. These values are exact in binary floating point, so plain equality holds.
    for (uint32 v = 0; v < 4; ++v)
    {
        const Vector2 uv = *vertices->GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
        EXPECT_EQ(uv.x, Tetrahedron()[v].oUV.x * 2.0f);
        EXPECT_EQ(uv.y, Tetrahedron()[v].oUV.y * 2.0f + 0.25f);
    }
}

TEST_F(GFXMeshCombinerTest, InstancesThatCannotBeBaked)
{
    GFXMeshInstance* overridden = Child(Tetrahedron(), kFaces, pStone);
    // A diffuse override of 0xFF000001 blocks combining, while 0xFF000000 lets the same instance
    // through again, so that value counts as no override.
    overridden->SetOverriddenDiffuse(0, 0xFF000001);
    EXPECT_FALSE(GFXMeshCombiner::CanCombine(*overridden));
    overridden->SetOverriddenDiffuse(0, 0xFF000000);
    EXPECT_TRUE(GFXMeshCombiner::CanCombine(*overridden));
    overridden->SetOverriddenOpacity(0, 0.5f, 0.5f);
    EXPECT_FALSE(GFXMeshCombiner::CanCombine(*overridden));

    // A fresh instance for each reason, because the one above still carries its opacity override
    // and would be refused whatever else was set.
    GFXMeshInstance* mapped = Child(Tetrahedron(), kFaces, pStone);
    mapped->SetOverriddenEffectMap1Texture(0, Named<GFXTexture>("Decal"));
    EXPECT_FALSE(GFXMeshCombiner::CanCombine(*mapped));

    GFXMeshInstance* lightmapped = Child(Tetrahedron(), kFaces, pStone);
    lightmapped->SetLightmapTexture(Named<GFXTexture>("Lightmap"));
    EXPECT_FALSE(GFXMeshCombiner::CanCombine(*lightmapped));
    lightmapped->SetLightmapTexture(nullptr);
    EXPECT_TRUE(GFXMeshCombiner::CanCombine(*lightmapped));

    // Here the reason for refusal lies in the mesh, not the instance. The fixture registers only
    // meshes with the factory, so the skeleton type is registered before one is created.
    GFXMeshInstance* skinned = Child(Tetrahedron(), kFaces, pStone);
    oHost.oFactory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
    Resource* skeleton = oHost.oFactory.CreateTemporaryResource(GFXSkeleton::kResourceType);
    skinned->GetMesh()->SetSkeleton(static_cast<GFXSkeleton*>(skeleton));
    skeleton->Release();
    EXPECT_FALSE(GFXMeshCombiner::CanCombine(*skinned));
}
}
}
