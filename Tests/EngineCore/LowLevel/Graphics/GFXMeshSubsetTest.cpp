/*
 * Checks the geometry work of mesh subsets: normals, tangents, welding, morphing, flat and
 * expanded vertex buffers, sorting, culling trees and loading from a file. Most tests fill a
 * subset with a few hand-placed vertices, call one operation, and read the buffers back to compare
 * them with values worked out by hand. Smoothing by angle is also compared with a plain all-pairs
 * reference, and its cost is recorded through a global payer hook that has to be removed
 * afterwards. A recurring concern is which derived buffers are shared, refreshed or dropped when
 * the vertices or indices change.
 */
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/ScriptWork.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SmoothNormalsReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Quorin::EngineCore::Testing
{
namespace
{
// The subset keeps its own references and the local ones are released. An empty index list sets no
// index buffer at all, which is not the same as setting one with no indices.
void Fill(GFXMeshSubset& subset, const std::vector<MeshVertex>& vertices, const std::vector<uint32>& indices = {})
{
    GFXVertexBuffer* buffer = MakeVertices(vertices);
    subset.SetVertexBuffer(buffer);
    buffer->Release();
    if (!indices.empty())
    {
        GFXIndexBuffer* index = MakeIndices(indices);
        subset.SetIndexBuffer(index);
        index->Release();
    }
}

// Compares component by component with an absolute tolerance. A NaN on either side fails, so
// callers that expect NaN have to test for it themselves.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A level takes over only when the value is below its threshold: exactly 0.5 still gives the
// subset's own indices, 0.4 gives the first level, 0.25 still the first, and 0.1 the second.
TEST(GFXMeshSubset, LODsAreChosenByThreshold)
{
    GFXMeshSubset subset;
    // The three buffers have equal content on purpose, as the choice is checked by pointer.
    GFXIndexBuffer* own = MakeIndices({0, 1, 2});
    GFXIndexBuffer* first = MakeIndices({0, 1, 2});
    GFXIndexBuffer* second = MakeIndices({0, 1, 2});
    subset.SetIndexBuffer(own);
    subset.AddLOD(first, 0.5f);
    subset.AddLOD(second, 0.25f);
    const std::vector<std::pair<float, GFXIndexBuffer*>> cases = {{0.6f, own}, {0.5f, own}, {0.4f, first}, {0.25f, first}, {0.1f, second}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(subset.GetLODIndexBuffer(value), expected) << value;
    subset.RemoveAllLODs();
    EXPECT_EQ(subset.GetLODIndexBuffer(0.1f), own);
    // Removing the levels gives back their references, which leaves the test's own.
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    for (GFXIndexBuffer* buffer : {own, first, second})
        buffer->Release();
}

// The first two corners are fixed, so the third corner's texture coordinate alone decides the
// handedness in w.
struct TangentCase
{
    Vector2 oThirdUV;
    Vector4 oExpected;
};

// One triangle in the xy plane: the tangent follows u, its handedness whether v runs along +y.
TEST(GFXMeshSubset, TangentsFollowTextureCoordinates)
{
    // The first edge runs along +x while u goes from 0 to 1, so the tangent is (1, 0, 0) both
    // times. The third corner lies at +y: with v = 1 there w is 1, with v = -1 it is -1.
    const std::vector<TangentCase> cases = {{{0, 1}, {1, 0, 0, 1}}, {{0, -1}, {1, 0, 0, -1}}};
    for (const TangentCase& c : cases)
    {
        GFXMeshSubset subset;
        Fill(subset, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, c.oThirdUV}});
        ASSERT_TRUE(subset.ComputeTangents());
        ASSERT_NE(subset.GetTangentBuffer(), nullptr);
        EXPECT_TRUE(subset.GetFlags() & GFXMeshSubset::kFlagTangents);
        for (uint32 v = 0; v < 3; ++v)
        {
            const Vector4 t = *subset.GetTangentBuffer()->GetComponent<Vector4>(v, GFXVertexBuffer::kTangent);
            EXPECT_NEAR(t.x, c.oExpected.x, 1e-6f);
            EXPECT_NEAR(t.y, c.oExpected.y, 1e-6f);
            EXPECT_EQ(t.w, c.oExpected.w);
        }
    }
}

TEST(GFXMeshSubset, TangentsNeedATriangleList)
{
    GFXMeshSubset subset;
    Fill(subset, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}});
    // The same triangle would do as a list; only the primitive type makes both calls refuse.
    subset.SetPrimitiveType(GFXMeshSubset::kTriangleStrip);
    EXPECT_FALSE(subset.ComputeTangents());
    EXPECT_FALSE(subset.ComputeFaceNormals());
}

// Each corner gets its triangle's unit normal, whatever the angles between its edges; a vertex shared
// by several triangles keeps the last one's, and a triangle of no area gives zero.
TEST(GFXMeshSubset, FaceNormalsAreUnitNormalsOfTheTriangles)
{
    struct Case
    {
        const char* pName;
        std::vector<MeshVertex> aVertices;
        std::vector<uint32> aIndices;
        std::vector<Vector3> aExpected;
    };
    const Vector3 up(0, 0, 1);
    // Input normals are zero, so the results must come from the positions. For the one facing -x,
    // the edges (0, 0, 3) and (0, 1, 0) have the cross product (-3, 0, 0), which becomes (-1, 0,
    // 0). The last case has no vertices and still has to succeed.
    const std::vector<Case> cases = {
        {"right angle at the second corner", {{{0, 0, 0}, {}, {}}, {{2, 0, 0}, {}, {}}, {{2, 2, 0}, {}, {}}}, {}, {up, up, up}},
        {"45 degrees at the second corner", {{{0, 0, 0}, {}, {}}, {{2, 0, 0}, {}, {}}, {{0, 2, 0}, {}, {}}}, {}, {up, up, up}},
        {"indexed flat quad, shared corners", {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{1, 1, 0}, {}, {}}, {{0, 1, 0}, {}, {}}}, {0, 1, 2, 0, 2, 3}, {up, up, up, up}},
        {"facing -x", {{{0, 0, 0}, {}, {}}, {{0, 0, 3}, {}, {}}, {{0, 1, 0}, {}, {}}}, {}, {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}},
        {"no area", {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{2, 0, 0}, {}, {}}}, {}, {{}, {}, {}}},
        {"no vertices", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        GFXMeshSubset subset;
        Fill(subset, c.aVertices, c.aIndices);
        ASSERT_TRUE(subset.ComputeFaceNormals());
        for (uint32 v = 0; v < c.aExpected.size(); ++v)
            ExpectNear(NormalOf(subset.GetVertexBuffer(), v), c.aExpected[v]);
    }
}

// Two triangles meeting along the edge from the origin to (0, 1, 0), one facing +z, the other -x.
TEST(GFXMeshSubset, SmoothNormalsAverageCornersAtOnePlace)
{
    GFXMeshSubset subset;
    // The vertices are not indexed, so corners meet by position alone: 0 with 3, and 2 with 5.
    // Their normals (0, 0, 1) and (-1, 0, 0) add up to (-1, 0, 1), which has unit length after
    // division by sqrt(2). Corners 1 and 4 stand alone and keep their face normals.
    Fill(subset, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}, {{0, 0, 0}, {}, {}}, {{0, 0, 1}, {}, {}}, {{0, 1, 0}, {}, {}}});
    ASSERT_TRUE(subset.ComputeSmoothNormals());
    const Vector3 shared(-std::sqrt(0.5f), 0, std::sqrt(0.5f));
    const std::vector<Vector3> expected = {shared, {0, 0, 1}, shared, shared, {-1, 0, 0}, shared};
    for (uint32 v = 0; v < 6; ++v)
        ExpectNear(NormalOf(subset.GetVertexBuffer(), v), expected[v]);
}

TEST(GFXMeshSubset, SmoothingByAngleJoinsNormalsWithinTheAngle)
{
    // The two normals at (1, 1, 1) are a right angle apart, about 1.5708 radians. At 1.5 they stay
    // separate and at 1.6 they are averaged. The third vertex lies elsewhere and must not change.
    const std::vector<std::pair<float, Vector3>> cases = {
        {0.0f, {0, 0, 1}}, {1.5f, {0, 0, 1}}, {1.6f, {std::sqrt(0.5f), 0, std::sqrt(0.5f)}}};
    for (const auto& [angle, expected] : cases)
    {
        GFXMeshSubset subset;
        Fill(subset, {{{1, 1, 1}, {0, 0, 1}, {}}, {{1, 1, 1}, {1, 0, 0}, {}}, {{5, 5, 5}, {0, 1, 0}, {}}});
        ASSERT_TRUE(subset.SmoothNormalsByAngle(angle));
        ExpectNear(NormalOf(subset.GetVertexBuffer(), 0), expected);
        ExpectNear(NormalOf(subset.GetVertexBuffer(), 2), {0, 1, 0});
    }
}

// Places near and across the grid's cell edges (multiples of 0.00002), pairs just under and just
// over 0.00001 apart, far coordinates where one float step is most of the tolerance, and normals
// spread around: the grid gives what the rule gives vertex against vertex.
TEST(GFXMeshSubset, SmoothingByAngleGivesWhatAllPairsGive)
{
    const float places[] = {0.0f, 0.00002f, -0.00002f, 0.00004f, 1.0f, 100.0f, -3000.5f};
    // 0.0000099 and 0.0000101 lie on either side of the joining distance 0.00001, and the small
    // values shift vertices within or across a cell.
    const float offsets[] = {0.0f, 0.0000099f, 0.0000101f, -0.0000049f, 0.0000051f, 0.000003f, -0.000012f};
    std::vector<MeshVertex> vertices;
    // A fixed seed gives the same normals on every run, so a failing vertex number can be looked
    // up again.
    uint32 seed = 7;
    // The multiplication wraps in 32 bits by design. The shift drops the low bits, which in such a
    // generator repeat after short cycles.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (float place : places)
        for (float dx : offsets)
            for (float dy : {0.0f, 0.0000099f, 0.0000101f})
            {
                // Normals a few degrees to sixty apart, around +z.
                const float tilt = float(next() % 60) * 0.017453292f;
                // Tilt and turn are spherical angles around +z, which makes the normal unit length
                // without a division.
                const float turn = float(next() % 360) * 0.017453292f;
                const Vector3 normal(std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt));
                vertices.push_back({{place + dx, place - dy, dx - place}, normal, {}});
            }
    // A float step past the place at 100 is within the tolerance, two are not.
    vertices.push_back({{std::nextafter(100.0f, 200.0f), 100.0f, -100.0f}, {0, 0, 1}, {}});
    // Just above 100 a float step is 2^-17, about 0.0000076, and two steps are about 0.0000153.
    // The limit of 0.00001 lies between them.
    vertices.push_back({{std::nextafter(std::nextafter(100.0f, 200.0f), 200.0f), 100.0f, -100.0f}, {0, 0, 1}, {}});
    // Never at any place.
    vertices.push_back({{NAN, 0, 0}, {0, 0, 1}, {}});
    // Infinity minus itself is NaN, so a distance test fails for this vertex even against itself,
    // as it does for the NaN position before it.
    vertices.push_back({{INFINITY, 0, 0}, {0, 0, 1}, {}});
    std::vector<Vector3> positions, normals;
    for (const MeshVertex& v : vertices)
    {
        positions.push_back(v.oPosition);
        normals.push_back(v.oNormal);
    }
    for (float degrees : {1.0f, 20.0f, 45.0f, 90.0f, 178.0f})
    {
        SCOPED_TRACE(degrees);
        // Smoothing overwrites the normals, so each angle starts from a newly filled subset.
        GFXMeshSubset subset;
        Fill(subset, vertices);
        const float angle = degrees * 0.017453292f;
        ASSERT_TRUE(subset.SmoothNormalsByAngle(angle));
        const std::vector<Vector3> expected = SmoothNormalsAllPairs(positions, normals, angle);
        for (uint32 v = 0; v < vertices.size(); ++v)
        {
            SCOPED_TRACE(v);
            const Vector3 normal = NormalOf(subset.GetVertexBuffer(), v);
            // NaN equals nothing and would fail any tolerance, so where the reference gives NaN
            // the result is only asked to be NaN too.
            if (std::isnan(expected[v].x))
                EXPECT_TRUE(std::isnan(normal.x));
            else
                ExpectNear(normal, expected[v], 1e-6f);
        }
    }
}

// What smoothing asks the script to pay, recorded where the script budget would take it.
struct Payer
{
    // Adds up the work and answers whether the budget covers it. It records the request even when
    // it refuses, which lets the test check the price of refused work.
    static bool Pay(uint64 work)
    {
        iPaid += work;
        return bCovered;
    }
    // Static, since the hook is a plain function with no object to keep state in. The values
    // outlive a case and are reset at the start of the next one.
    static inline uint64 iPaid = 0;
    static inline bool bCovered = true;
};

// Vertices piled at one place meet pair by pair: the script pays for every pair before a normal
// changes, and a budget that does not cover it leaves the normals as they were (the pairs of a large
// pile are counted, not visited, before it is refused).
TEST(GFXMeshSubset, SmoothingByAnglePaysForItsPairsFirst)
{
    // The hook is global, so it is taken out again at the end of the test; otherwise later
    // smoothing would be charged to this payer.
    ScriptWork::SetPayer(&Payer::Pay);
    const struct
    {
        uint32 iPiled;
        bool bCovered;
    } cases[] = {{0, true}, {1, true}, {300, true}, {300, false}, {20000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iPiled);
        Payer::iPaid = 0;
        Payer::bCovered = c.bCovered;
        // One lone vertex far off, then the pile; normals of length 2 in two directions a right angle
        // apart, so that smoothing shows in their length alone.
        std::vector<MeshVertex> vertices = {{{50, 50, 50}, {0, 2, 0}, {}}};
        // Even vertices point along +z and odd ones along +x. The right angle is wider than the
        // 1.0 radian used below, so the two groups do not mix, and smoothing merely shortens
        // length 2 to 1.
        for (uint32 i = 0; i < c.iPiled; ++i)
            vertices.push_back({{1, 2, 3}, {i % 2 ? 2.0f : 0.0f, 0, i % 2 ? 0.0f : 2.0f}, {}});
        GFXMeshSubset subset;
        Fill(subset, vertices);
        EXPECT_EQ(subset.SmoothNormalsByAngle(1.0f), c.bCovered);
        // Ordered pairs, with each vertex also meeting itself, plus 1 for the lone vertex: 300
        // piled vertices make 90001.
        const uint64 pairs = uint64(c.iPiled) * c.iPiled + 1;
        // Two units per pair is the least accepted, 180002 for 300 vertices. The upper limit adds
        // 1000 per vertex for the other work, 481004 in that case, so a price far above the pairs'
        // own is noticed.
        EXPECT_GE(Payer::iPaid, pairs * 2);
        EXPECT_LT(Payer::iPaid, (pairs + 1) * 2 + vertices.size() * 1000);
        // When the budget is refused the normals must still have length 2; a partly smoothed
        // result would show here.
        for (uint32 v = 0; v < vertices.size(); ++v)
            ExpectNear(NormalOf(subset.GetVertexBuffer(), v), c.bCovered ? vertices[v].oNormal * 0.5f : vertices[v].oNormal);
    }
    ScriptWork::SetPayer(nullptr);
}

TEST(GFXMeshSubset, MorphBlendsOrCapsTheMove)
{
    struct Case
    {
        float fFactor;
        // With 0 the factor moves the position. Above 0 the position goes the whole way to the
        // target, but no farther than this distance.
        float fMaxDistance;
        Vector3 oPosition;
        Vector3 oNormal;
    };
    // The target is 5 away from the base. Factor 0.5 gives (1.5, 2, 0), and so does a limit of
    // 2.5. A limit of 10 lets the move finish at (3, 4, 0) although the factor is 0.1. Normals
    // follow the factor in each case and are not brought back to unit length: 0.1 gives (0.9, 0.1,
    // 0). Factor 2.0 acts as 1.
    const std::vector<Case> cases = {{0.5f, 0.0f, {1.5f, 2, 0}, {0.5f, 0.5f, 0}},
                                     {0.5f, 2.5f, {1.5f, 2, 0}, {0.5f, 0.5f, 0}},
                                     {0.1f, 10.0f, {3, 4, 0}, {0.9f, 0.1f, 0}},
                                     {2.0f, 0.0f, {3, 4, 0}, {0, 1, 0}}};
    for (const Case& c : cases)
    {
        GFXMeshSubset base, target, morphed;
        Fill(base, {{{0, 0, 0}, {1, 0, 0}, {}}});
        // The target has one vertex more than the base; the extra one must not disturb the result.
        Fill(target, {{{3, 4, 0}, {0, 1, 0}, {}}, {{9, 9, 9}, {}, {}}});
        // Starts with an unrelated position, so a result that was never written would be noticed.
        Fill(morphed, {{{7, 7, 7}, {}, {}}});
        ASSERT_TRUE(morphed.Morph(&base, &target, c.fFactor, true, true, false, c.fMaxDistance));
        ExpectNear(PositionOf(morphed.GetVertexBuffer(), 0), c.oPosition);
        ExpectNear(NormalOf(morphed.GetVertexBuffer(), 0), c.oNormal);
    }
}

TEST(GFXMeshSubset, SequentialIndicesAreInstalledOnlyWhenMade)
{
    // With no vertices the call fails and leaves the index pointer null, rather than installing an
    // empty buffer.
    GFXMeshSubset empty;
    EXPECT_FALSE(empty.CreateSequentialIndexBuffer());
    EXPECT_EQ(empty.GetIndexBuffer(), nullptr);

    GFXMeshSubset subset;
    Fill(subset, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}});
    ASSERT_TRUE(subset.CreateSequentialIndexBuffer());
    EXPECT_EQ(ReadIndices(subset.GetIndexBuffer()), (std::vector<uint32>{0, 1, 2}));
}

// Six vertices of a quad with sequential indices; the third equals the fourth and the sixth the first.
TEST(GFXMeshSubset, OptimizeWeldsEqualVertices)
{
    GFXMeshSubset subset;
    const MeshVertex a{{0, 0, 0}, {0, 0, 1}, {0, 0}}, b{{1, 0, 0}, {0, 0, 1}, {1, 0}}, c{{1, 1, 0}, {0, 0, 1}, {1, 1}}, d{{0, 1, 0}, {0, 0, 1}, {0, 1}};
    // The order a, b, c, c, d, a gives two triangles from six vertices, four of them different, so
    // welding has to bring the count from 6 to 4.
    Fill(subset, {a, b, c, c, d, a});
    ASSERT_TRUE(subset.CreateSequentialIndexBuffer());
    ASSERT_TRUE(subset.Optimize());
    const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
    EXPECT_EQ(vertices->GetVertexCount(), 4u);
    const std::vector<uint32> indices = ReadIndices(subset.GetIndexBuffer());
    ASSERT_EQ(indices.size(), 6u);
    // Optimizing may renumber vertices and reorder triangles, so triangles are compared by corner
    // positions and sorted first. The corners within a triangle are not sorted: their order must
    // stay as it was.
    std::vector<std::array<float, 9>> triangles;
    for (uint32 t = 0; t < 6; t += 3)
    {
        std::array<float, 9> corners;
        for (uint32 k = 0; k < 3; ++k)
        {
            const Vector3 p = PositionOf(vertices, indices[t + k]);
            corners[k * 3] = p.x, corners[k * 3 + 1] = p.y, corners[k * 3 + 2] = p.z;
        }
        triangles.push_back(corners);
    }
    std::sort(triangles.begin(), triangles.end());
    std::vector<std::array<float, 9>> expected = {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0, 0, 0, 0}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(triangles, expected);
}

// Vertices apart by less than the tolerances weld; a different colour of texture coordinate does not.
TEST(GFXMeshSubset, OptimizeKeepsVerticesThatDiffer)
{
    GFXMeshSubset subset;
    // Vertex 1 is 0.00005 away in position and 0.0005 in u, and welds with vertex 0. Vertex 2 has
    // the same position as vertex 0 but u = 0.5, so two vertices remain.
    Fill(subset, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{0.00005f, 0, 0}, {0, 0, 1}, {0.0005f, 0}}, {{0, 0, 0}, {0, 0, 1}, {0.5f, 0}}},
         {0, 1, 2});
    ASSERT_TRUE(subset.Optimize());
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 2u);
    EXPECT_EQ(ReadIndices(subset.GetIndexBuffer())[1], ReadIndices(subset.GetIndexBuffer())[0]);
}

TEST(GFXMeshSubset, DegenerateTrianglesClearTheFlag)
{
    GFXMeshSubset subset;
    // The first triangle is sound and the second lies on the x axis with no area. One such
    // triangle is enough to clear the flag for the whole subset.
    Fill(subset, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}, {{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{2, 0, 0}, {}, {}}});
    subset.UpdateNonDegenerateFlag();
    EXPECT_FALSE(subset.GetFlags() & GFXMeshSubset::kFlagNonDegenerate);
    GFXMeshSubset flat;
    Fill(flat, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}});
    flat.UpdateNonDegenerateFlag();
    EXPECT_TRUE(flat.GetFlags() & GFXMeshSubset::kFlagNonDegenerate);
}

TEST(GFXMeshSubset, CopyDuplicatesTheBuffers)
{
    GFXMeshSubset source;
    Fill(source, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}}, {0, 1, 2});
    // Tangents and a joint are added so that the copy has more to carry over than vertices and
    // indices.
    source.ComputeTangents();
    source.AddJointInfo(77);
    GFXMeshSubset copy;
    ASSERT_TRUE(copy.Copy(&source));
    // Different pointers with equal content: the copy has buffers of its own, so later edits to
    // one subset do not reach the other.
    EXPECT_NE(copy.GetVertexBuffer(), source.GetVertexBuffer());
    EXPECT_EQ(PositionOf(copy.GetVertexBuffer(), 1), Vector3(1, 0, 0));
    EXPECT_EQ(ReadIndices(copy.GetIndexBuffer()), (std::vector<uint32>{0, 1, 2}));
    ASSERT_NE(copy.GetTangentBuffer(), nullptr);
    EXPECT_EQ(copy.GetJointInfos()[0].iKey, 77u);
    EXPECT_EQ(copy.GetFlags(), source.GetFlags());
}

TEST(GFXMeshSubset, FlatBuffersHoldOneVertexPerIndex)
{
    GFXMeshSubset subset;
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    // Vertices 1 and 2 are each used by both triangles, so six indices over four vertices need six
    // flat vertices: a, b, c, c, b, d.
    Fill(subset, {{a, {0, 0, 1}, {0, 0}}, {b, {0, 0, 1}, {1, 0}}, {c, {0, 0, 1}, {0, 1}}, {d, {0, 0, 1}, {1, 1}}}, {0, 1, 2, 2, 1, 3});
    ASSERT_TRUE(subset.BuildFlatVertexBuffer());
    EXPECT_TRUE(subset.GetFlags() & GFXMeshSubset::kFlagFlatBuffers);
    GFXVertexBuffer* flat = subset.GetFlatVertexBuffer();
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(flat, subset.GetVertexBuffer());
    ASSERT_EQ(flat->GetVertexCount(), 6u);
    EXPECT_EQ(flat->GetFormat(), subset.GetVertexBuffer()->GetFormat());
    const Vector3 expected[6] = {a, b, c, c, b, d};
    for (uint32 i = 0; i < 6; ++i)
        EXPECT_EQ(PositionOf(flat, i), expected[i]) << i;
    // No tangents were computed yet, so there is nothing to flatten.
    EXPECT_EQ(subset.GetFlatTangentBuffer(), nullptr);

    // Tangents refresh existing flat buffers: a flat tangent per index, the same buffer for the
    // vertices, filled again from the vertices as they now are.
    GFXVertexBuffer* vertices = subset.GetVertexBuffer();
    // Locks one vertex from vertex 3 on. Components are then counted from the start of the locked
    // range, which is why vertex 3 is addressed as 0 below.
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 3, 1, 0));
    *vertices->GetLockedComponent<Vector3>(0, GFXVertexBuffer::kPosition) = Vector3(2, 2, 0);
    vertices->Unlock();
    ASSERT_TRUE(subset.ComputeTangents());
    // The buffer object stays the same and is refilled, so pointers to it remain good. Flat vertex
    // 5 comes from index 3, the vertex just moved.
    EXPECT_EQ(subset.GetFlatVertexBuffer(), flat);
    EXPECT_EQ(PositionOf(flat, 5), Vector3(2, 2, 0));
    GFXVertexBuffer* flatTangents = subset.GetFlatTangentBuffer();
    ASSERT_NE(flatTangents, nullptr);
    ASSERT_EQ(flatTangents->GetVertexCount(), 6u);
    // A tangent is four floats, 16 bytes, and must match bit for bit the tangent of the vertex
    // that the index names.
    for (uint32 i = 0; i < 6; ++i)
        EXPECT_EQ(std::memcmp(flatTangents->GetData() + i * 16, subset.GetTangentBuffer()->GetData() + uint32(ReadIndices(subset.GetIndexBuffer())[i]) * 16, 16), 0) << i;

    subset.DestroyFlatBuffers();
    EXPECT_EQ(subset.GetFlatVertexBuffer(), nullptr);
    EXPECT_EQ(subset.GetFlatTangentBuffer(), nullptr);
    EXPECT_FALSE(subset.GetFlags() & GFXMeshSubset::kFlagFlatBuffers);
}

TEST(GFXMeshSubset, FlatBuffersOfAnUnindexedSubsetAreItsOwnAndCopiesKeepThatSharing)
{
    GFXMeshSubset subset;
    Fill(subset, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}});
    ASSERT_TRUE(subset.ComputeTangents());
    ASSERT_TRUE(subset.BuildFlatVertexBuffer());
    // Without indices the vertices already are one per corner, so the flat pointers name the same
    // buffers and no copies are made.
    EXPECT_EQ(subset.GetFlatVertexBuffer(), subset.GetVertexBuffer());
    EXPECT_EQ(subset.GetFlatTangentBuffer(), subset.GetTangentBuffer());
    GFXMeshSubset copy;
    ASSERT_TRUE(copy.Copy(&subset));
    // The copy shares within itself. Pointing at the source's buffers instead would tie the two
    // subsets together.
    EXPECT_EQ(copy.GetFlatVertexBuffer(), copy.GetVertexBuffer());
    EXPECT_EQ(copy.GetFlatTangentBuffer(), copy.GetTangentBuffer());
    EXPECT_TRUE(copy.GetFlags() & GFXMeshSubset::kFlagFlatBuffers);

    // Indexed: the copy's flat buffer is a copy of the source's own.
    GFXMeshSubset indexed;
    // The reversed indices make flat vertex 0 the third vertex and flat vertex 2 the first, so the
    // order shows in the positions below.
    Fill(indexed, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}}, {2, 1, 0});
    ASSERT_TRUE(indexed.BuildFlatVertexBuffer());
    GFXMeshSubset indexedCopy;
    ASSERT_TRUE(indexedCopy.Copy(&indexed));
    ASSERT_NE(indexedCopy.GetFlatVertexBuffer(), nullptr);
    EXPECT_NE(indexedCopy.GetFlatVertexBuffer(), indexed.GetFlatVertexBuffer());
    EXPECT_EQ(PositionOf(indexedCopy.GetFlatVertexBuffer(), 0), Vector3(0, 1, 0));
    EXPECT_EQ(PositionOf(indexedCopy.GetFlatVertexBuffer(), 2), Vector3(0, 0, 0));
}

// Every vertex of `format` holds distinct words: word w of vertex v is the float 10 v + w.
GFXVertexBuffer* NumberedVertices(uint8 format, uint8 dynamicKind, uint32 count)
{
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, dynamicKind, 0, count, buffer, nullptr));
    EXPECT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    // Writes through the raw pointer word by word, so the same code fills any layout without
    // knowing its components. Word 3 of vertex 2 holds 23.
    float* words = static_cast<float*>(buffer->GetLockedPointer());
    const uint32 perVertex = buffer->GetStride() / 4u;
    for (uint32 v = 0; v < count; ++v)
        for (uint32 w = 0; w < perVertex; ++w)
            words[v * perVertex + w] = float(10 * v + w);
    buffer->Unlock();
    return buffer;
}

// Expanded vertex i is the whole vertex its former index named, in every layout (the formats whose
// components are listed, and others such as colour-only or colour-carrying ones), for either index size.
TEST(GFXMeshSubset, RebuildVertexBufferFromIndicesGivesOneVertexPerIndex)
{
    struct Case
    {
        uint8 iFormat;
        uint8 iDynamicKind;
        // Bytes per index, 2 or 4.
        uint8 iIndexSize;
        std::vector<uint32> aIndices;
        // Source vertex of each expanded vertex, worked out from the indices by hand.
        std::vector<uint32> aExpected;
    };
    const Case cases[] = {
        {1, GFXBufferData::kDynamicStatic, 2, {2, 0, 1, 1, 0, 3}, {2, 0, 1, 1, 0, 3}},
        {2, GFXBufferData::kDynamicDevice, 4, {3, 3, 3}, {3, 3, 3}},
        {9, GFXBufferData::kDynamicNone, 2, {0, 1, 2, 2, 1, 0, 3, 2, 1}, {0, 1, 2, 2, 1, 0, 3, 2, 1}},
        {10, GFXBufferData::kDynamicStatic, 4, {1, 2, 3}, {1, 2, 3}},
        {3, GFXBufferData::kDynamicStatic, 2, {3, 1, 0}, {3, 1, 0}},
        {8, GFXBufferData::kDynamicDevice, 2, {0, 0, 2}, {0, 0, 2}},
        {14, GFXBufferData::kDynamicStatic, 2, {2, 3, 0}, {2, 3, 0}},
        // No indices: the subset draws nothing before and after.
        {1, GFXBufferData::kDynamicStatic, 2, {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.iFormat));
        GFXMeshSubset subset;
        GFXVertexBuffer* vertices = NumberedVertices(test.iFormat, test.iDynamicKind, 4);
        subset.SetVertexBuffer(vertices);
        vertices->Release();
        // Set directly and not through Fill, which would leave out an empty list. The last case
        // needs an index buffer that exists and is empty: it expands to no vertices and succeeds,
        // while a subset without an index buffer is refused.
        GFXIndexBuffer* indices = MakeIndices(test.aIndices, test.iIndexSize);
        subset.SetIndexBuffer(indices);
        indices->Release();
        ASSERT_TRUE(subset.RebuildVertexBufferFromIndices());
        const GFXVertexBuffer* expanded = subset.GetVertexBuffer();
        // The local reference is gone by now, so the old pointer may serve for comparing addresses
        // but not for reading.
        ASSERT_NE(expanded, vertices);
        EXPECT_EQ(subset.GetIndexBuffer(), nullptr);
        EXPECT_FALSE(subset.GetFlags() & GFXMeshSubset::kFlagIndexed);
        EXPECT_EQ(expanded->GetFormat(), test.iFormat);
        EXPECT_EQ(expanded->GetDynamicKind(), test.iDynamicKind);
        ASSERT_EQ(expanded->GetVertexCount(), test.aExpected.size());
        // The draw count has to follow the new vertex count, or drawing would still use the old
        // number.
        EXPECT_EQ(expanded->GetDrawCount(), test.aExpected.size());
        const uint32 perVertex = expanded->GetStride() / 4u;
        // Compares whole vertices word by word, so a component left out for one of the layouts is
        // found. With indices 2, 0, 1, expanded vertex 0 begins with 20, 21, 22.
        const float* words = reinterpret_cast<const float*>(expanded->GetData());
        for (uint32 i = 0; i < test.aExpected.size(); ++i)
            for (uint32 w = 0; w < perVertex; ++w)
                ASSERT_EQ(words[i * perVertex + w], float(10 * test.aExpected[i] + w)) << "vertex " << i << " word " << w;
    }
}

// A skinned triangle pair written component by component: each expanded vertex carries the position,
// normal, coordinates, weights and joints of the vertex its index named.
TEST(GFXMeshSubset, RebuildVertexBufferFromIndicesKeepsSkinning)
{
    struct Skinned
    {
        Vector3 oPosition;
        std::array<uint8, 4> aWeights;
        std::array<uint8, 4> aJoints;
    };
    // The weights of a vertex add up to 255, as in 128 + 127 and 100 + 100 + 55. One, two and
    // three joints are in use, so the vertices can be told apart by their skinning.
    const Skinned source[] = {{{0, 0, 0}, {255, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0}, {128, 127, 0, 0}, {0, 2, 0, 0}}, {{0, 1, 0}, {100, 100, 55, 0}, {3, 2, 1, 0}}};
    GFXMeshSubset subset;
    GFXVertexBuffer* vertices = MakeVertices({{source[0].oPosition, {0, 0, 1}, {0, 0}}, {source[1].oPosition, {0, 0, 1}, {1, 0}}, {source[2].oPosition, {0, 0, 1}, {0, 1}}}, 2);
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    for (uint32 v = 0; v < 3; ++v)
    {
        std::memcpy(vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kWeights), source[v].aWeights.data(), 4);
        std::memcpy(vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kIndices), source[v].aJoints.data(), 4);
    }
    vertices->Unlock();
    // The count depends on the weights, so it is computed after they are written and the buffer is
    // unlocked.
    vertices->ComputeSkinningInfluenceCount();
    subset.SetVertexBuffer(vertices);
    vertices->Release();
    GFXIndexBuffer* indices = MakeIndices({2, 1, 0, 0, 1, 2});
    subset.SetIndexBuffer(indices);
    indices->Release();
    ASSERT_TRUE(subset.RebuildVertexBufferFromIndices());
    const GFXVertexBuffer* expanded = subset.GetVertexBuffer();
    ASSERT_EQ(expanded->GetVertexCount(), 6u);
    // Vertex 2 has three weights above zero and names joint 3, so it decides both values. They
    // must be right for the new buffer too.
    EXPECT_EQ(expanded->GetSkinningInfluenceCount(), 3);
    EXPECT_EQ(expanded->GetLargestSkinningJoint(), 3);
    const Vector2 uv[] = {{0, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 1}};
    // The index list again, used to look up the source vertex of each expanded one; `uv` is
    // written out in this same order.
    const uint32 from[] = {2, 1, 0, 0, 1, 2};
    for (uint32 i = 0; i < 6; ++i)
    {
        EXPECT_EQ(PositionOf(expanded, i), source[from[i]].oPosition) << i;
        EXPECT_EQ(NormalOf(expanded, i), Vector3(0, 0, 1)) << i;
        EXPECT_EQ(*expanded->GetComponent<Vector2>(i, GFXVertexBuffer::kTexCoord0), uv[i]) << i;
        EXPECT_EQ(std::memcmp(expanded->GetComponent<uint8>(i, GFXVertexBuffer::kWeights), source[from[i]].aWeights.data(), 4), 0) << i;
        EXPECT_EQ(std::memcmp(expanded->GetComponent<uint8>(i, GFXVertexBuffer::kIndices), source[from[i]].aJoints.data(), 4), 0) << i;
    }
}

// The indices, the LODs, the tangents and what was built over the old numbering (flat buffers,
// culling tree) go; the joints and the box stay.
TEST(GFXMeshSubset, RebuildVertexBufferFromIndicesDropsWhatNamedTheOldVertices)
{
    GFXMeshSubset subset;
    Fill(subset, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}, {{1, 1, 0}, {0, 0, 1}, {1, 1}}},
         {0, 1, 2, 2, 1, 3});
    // Builds one of each thing that depends on the vertex numbering: tangents, a level of detail,
    // flat buffers and a culling tree. Each has to exist beforehand for its removal to mean
    // anything.
    ASSERT_TRUE(subset.ComputeTangents());
    GFXIndexBuffer* lod = MakeIndices({0, 1, 2});
    subset.AddLOD(lod, 0.5f);
    lod->Release();
    subset.AddJointInfo(Key("hip"));
    ASSERT_TRUE(subset.BuildFlatVertexBuffer());
    ASSERT_TRUE(subset.BuildCullingTree(4));
    subset.SetBoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 0));
    ASSERT_TRUE(subset.RebuildVertexBufferFromIndices());
    // Compares the whole flag word, so a flag left over from a dropped buffer is found as well.
    // The joint stays, and the skinned flag with it.
    EXPECT_EQ(subset.GetFlags(), uint32(GFXMeshSubset::kFlagSkinned));
    EXPECT_EQ(subset.GetTangentBuffer(), nullptr);
    EXPECT_EQ(subset.GetLODs().GetCount(), 0u);
    EXPECT_EQ(subset.GetFlatVertexBuffer(), nullptr);
    EXPECT_EQ(subset.GetFlatTangentBuffer(), nullptr);
    EXPECT_EQ(subset.GetCullingTree(), nullptr);
    EXPECT_EQ(subset.GetJointInfos().GetCount(), 1u);
    EXPECT_EQ(subset.GetBoundingBox().oMax, Vector3(1, 1, 0));
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 6u);
    // The last index is 3, so the last expanded vertex is the former vertex 3.
    EXPECT_EQ(PositionOf(subset.GetVertexBuffer(), 5), Vector3(1, 1, 0));
}

// Subsets that cannot be expanded are left as they were; an index past the vertices is logged.
TEST(GFXMeshSubset, RebuildVertexBufferFromIndicesRefusesOtherSubsets)
{
    const std::vector<MeshVertex> triangle = {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}};
    struct Case
    {
        const char* sWhat;
        uint32 iPrimitiveType;
        std::vector<MeshVertex> aVertices;
        std::vector<uint32> aIndices;
    };
    const Case cases[] = {
        {"strip", GFXMeshSubset::kTriangleStrip, triangle, {0, 1, 2}},
        {"lines", GFXMeshSubset::kLineList, triangle, {0, 1, 1, 2}},
        {"no indices", GFXMeshSubset::kTriangleList, triangle, {}},
        {"no vertices", GFXMeshSubset::kTriangleList, {}, {0, 0, 0}},
        {"index past the vertices", GFXMeshSubset::kTriangleList, triangle, {0, 1, 3}},
    };
    LogRecorder log;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sWhat);
        GFXMeshSubset subset;
        Fill(subset, test.aVertices, test.aIndices);
        // Set after filling, so that the strip and line cases differ from a usable subset in their
        // type alone.
        subset.SetPrimitiveType(test.iPrimitiveType);
        // Taken before the call so that the same buffers, not merely equal ones, can be expected
        // after the refusal.
        const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
        const GFXIndexBuffer* indices = subset.GetIndexBuffer();
        const uint32 flags = subset.GetFlags();
        EXPECT_FALSE(subset.RebuildVertexBufferFromIndices());
        EXPECT_EQ(subset.GetVertexBuffer(), vertices);
        EXPECT_EQ(subset.GetIndexBuffer(), indices);
        EXPECT_EQ(subset.GetFlags(), flags);
        EXPECT_EQ(ReadIndices(subset.GetIndexBuffer()), test.aIndices);
    }
    // No buffers at all, which has to be refused without reading through a null pointer.
    GFXMeshSubset bare;
    EXPECT_FALSE(bare.RebuildVertexBufferFromIndices());
    // Three vertices allow indices 0 to 2. Of all the refusals above, the one for index 3 alone
    // leaves this message.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Subset index buffer refers to vertex 3 of a subset of 3 vertices"), 1u);
}

// Box minimum (1, 0, 0), axis x: a corner at x has t = x - 1 and the key |(1, 0, 0) - (t, t, t)|.
// Triangle 0 (x 5, 6, 5): t 4, 5 -> sqrt(41) = 6.40; triangle 1 (x 1, 2, 1): t 0, 1 -> 1;
// triangle 2 (x 0.5, 3, 3): t -0.5, 2 -> sqrt(2.75) = 1.66. Order: 1, 2, 0 (by smallest x it would be
// 2, 1, 0).
TEST(GFXMeshSubset, SortIndicesAlongAxisOrdersTrianglesByTheirNearestCorner)
{
    GFXMeshSubset subset;
    // y runs through 0, 1, 2 within each triangle, which gives it area but does not enter the key
    // when the axis is x.
    std::vector<MeshVertex> vertices;
    for (const float x : {5.0f, 6.0f, 5.0f, 1.0f, 2.0f, 1.0f, 0.5f, 3.0f, 3.0f})
        vertices.push_back({{x, float(vertices.size() % 3), 0}, {}, {}});
    Fill(subset, vertices, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The keys are measured from the box minimum, so the box has to be set before sorting. Its
    // minimum x of 1 differs from the smallest vertex x, 0.5, which is what separates this order
    // from a plain sort by x.
    subset.SetBoundingBox(Vector3(1, 0, 0), Vector3(6, 2, 0));
    ASSERT_TRUE(subset.SortIndicesAlongAxis(Vector3(1, 0, 0)));
    EXPECT_EQ(ReadIndices(subset.GetIndexBuffer()), (std::vector<uint32>{3, 4, 5, 6, 7, 8, 0, 1, 2}));

    // Only indexed triangle lists are sorted.
    subset.SetPrimitiveType(GFXMeshSubset::kTriangleStrip);
    EXPECT_FALSE(subset.SortIndicesAlongAxis(Vector3(1, 0, 0)));
    GFXMeshSubset unindexed;
    Fill(unindexed, vertices);
    EXPECT_FALSE(unindexed.SortIndicesAlongAxis(Vector3(1, 0, 0)));
}

// Triangle i spans x = i .. i + 0.5; one more lies in the plane x = 99.5.
void FillRow(GFXMeshSubset& subset)
{
    // Makes 201 triangles with 603 unindexed vertices; the one in the plane comes last and has
    // vertices 600 to 602.
    std::vector<MeshVertex> vertices;
    for (uint32 i = 0; i < 200; ++i)
        for (const Vector3& p : {Vector3(float(i), 0, 0), Vector3(i + 0.5f, 0, 0), Vector3(float(i), 1, 0)})
            vertices.push_back({p, {}, {}});
    for (const Vector3& p : {Vector3(99.5f, 0, 0), Vector3(99.5f, 1, 0), Vector3(99.5f, 0, 1)})
        vertices.push_back({p, {}, {}});
    Fill(subset, vertices);
}

// Mean x 99.666, nearest coordinate 99.5: triangles 0..99 go below it, 100..199 and the one in the
// plane above it.
TEST(GFXCullingTree, SplitsAtTheCoordinateNearestTheMean)
{
    GFXMeshSubset subset;
    FillRow(subset);
    ASSERT_TRUE(subset.BuildCullingTree(16));
    const GFXCullingTree& tree = *subset.GetCullingTree();
    // The root and two leaves. Neither half is split again although the depth of 16 would allow
    // it.
    ASSERT_EQ(tree.GetNodes().GetCount(), 3u);
    const GFXCullingTree::Node& root = tree.GetNodes()[0];
    // Axis number 1 is x here. The root has been split, so it holds no indices itself and its
    // leaves hold them.
    EXPECT_EQ(root.iSplitAxis, 1);
    EXPECT_EQ(root.fSplitValue, 99.5f);
    EXPECT_EQ(root.iIndexCount, 0u);
    const GFXCullingTree::Node& upper = tree.GetNodes()[uint32(root.iUpperChild)];
    const GFXCullingTree::Node& lower = tree.GetNodes()[uint32(root.iLowerChild)];
    // 101 triangles above, with the one in the plane, and 100 below: 303 and 300 indices.
    EXPECT_EQ(upper.iIndexCount, 303u);
    EXPECT_EQ(lower.iIndexCount, 300u);
    // The boxes touch at 99.5: the triangle in the plane starts the upper one, and triangle 99,
    // which spans 99 to 99.5, ends the lower one.
    EXPECT_EQ(upper.oBox.oMin.x, 99.5f);
    EXPECT_EQ(lower.oBox.oMax.x, 99.5f);
    EXPECT_EQ(upper.iParent, 0);
    // The triangle in the plane sits with the upper ones.
    bool found = false;
    // Searches the upper leaf's range in the shared index list for 600, the first corner of the
    // triangle in the plane.
    for (uint32 i = upper.iFirstIndex; i < upper.iFirstIndex + upper.iIndexCount; ++i)
        found = found || tree.GetIndices()[i] == 600;
    EXPECT_TRUE(found);
    EXPECT_EQ(tree.GetLevelCount(), 1u);
}

TEST(GFXCullingTree, SmallSubsetsAndDepthZeroAreOneLeaf)
{
    GFXMeshSubset small;
    std::vector<MeshVertex> vertices;
    // 384 vertices are 128 triangles, still few enough for one leaf, while the 603 of FillRow are
    // split at the same depth.
    for (uint32 i = 0; i < 384; ++i)
        vertices.push_back({Vector3(float(i), float(i % 3), 0), {}, {}});
    Fill(small, vertices);
    ASSERT_TRUE(small.BuildCullingTree(16));
    EXPECT_EQ(small.GetCullingTree()->GetNodes().GetCount(), 1u);
    EXPECT_EQ(small.GetCullingTree()->GetNodes()[0].iIndexCount, 384u);

    GFXMeshSubset row;
    FillRow(row);
    // Depth 0 forbids splitting, so the row that otherwise gives three nodes stays a single leaf
    // with all its indices.
    ASSERT_TRUE(row.BuildCullingTree(0));
    EXPECT_EQ(row.GetCullingTree()->GetNodes().GetCount(), 1u);
    EXPECT_EQ(row.GetCullingTree()->GetLevelCount(), 1u);
    EXPECT_EQ(row.GetCullingTree()->GetNodes()[0].iIndexCount, 603u);
}

TEST(GFXCullingTree, BuildsNoTreeForTooManyVerticesOrNoSize)
{
    GFXMeshSubset large;
    large.SetVertexBuffer(MakeVertices(std::vector<MeshVertex>(65536, MeshVertex{{1, 2, 3}, {}, {}})));
    // Gives back the reference from MakeVertices through the subset's pointer, which names the
    // same buffer.
    large.GetVertexBuffer()->Release();
    EXPECT_FALSE(large.BuildCullingTree(16));
    EXPECT_FALSE(large.GetFlags() & GFXMeshSubset::kFlagCullingTree);
    GFXMeshSubset origin;
    // Three vertices at the origin have a box without size, which is refused, and no tree is left
    // behind.
    Fill(origin, std::vector<MeshVertex>(3, MeshVertex{}));
    EXPECT_FALSE(origin.BuildCullingTree(16));
    EXPECT_EQ(origin.GetCullingTree(), nullptr);
}

// A point is inside where a*x + b*y + c*z + d is not negative. The first plane keeps what lies
// above `x`; the other five stand 1000 out and cut nothing off the row.
Frustum FrustumAbove(float x)
{
    Frustum frustum;
    frustum.aPlanes[0] = Plane(1, 0, 0, -x);
    frustum.aPlanes[1] = Plane(-1, 0, 0, 1000);
    frustum.aPlanes[2] = Plane(0, 1, 0, 1000);
    frustum.aPlanes[3] = Plane(0, -1, 0, 1000);
    frustum.aPlanes[4] = Plane(0, 0, 1, 1000);
    frustum.aPlanes[5] = Plane(0, 0, -1, 1000);
    return frustum;
}

TEST(GFXCullingTree, CullCopiesTheTrianglesOfVisibleBoxes)
{
    GFXMeshSubset subset;
    FillRow(subset);
    ASSERT_TRUE(subset.BuildCullingTree(16));
    GFXIndexBuffer* output = nullptr;
    // Room for all 603 indices, the most a pass can write. The buffer is reused for the three
    // passes, so the draw count has to be set anew each time.
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicDevice, 0, 603, output, nullptr));
    // Culling works on whole leaves. At -10 both are visible, 303 + 300. At 150 the upper box,
    // 99.5 to 199.5, still reaches in, so its 303 indices are copied although part of its
    // triangles lie outside. At 500 nothing is left, and the call still succeeds.
    const std::vector<std::pair<float, uint32>> cases = {{-10.0f, 603}, {150.0f, 303}, {500.0f, 0}};
    for (const auto& [x, expected] : cases)
    {
        ASSERT_TRUE(subset.GetCullingTree()->Cull(output, FrustumAbove(x), nullptr));
        EXPECT_EQ(output->GetDrawCount(), expected) << x;
    }
    output->Release();
}

// Subset blocks whose indices name missing vertices are refused.
TEST(GFXMeshSubsetFile, RefusesIndicesPastTheVertices)
{
    const std::vector<std::pair<std::vector<uint32>, GFXMeshSubset::LoadResult>> cases = {
        {{0, 1, 2}, GFXMeshSubset::LoadResult::kLoaded}, {{0, 1, 3}, GFXMeshSubset::LoadResult::kRefused}};
    LogRecorder log;
    for (const auto& [indices, result] : cases)
    {
        GFXMeshSubset source;
        Fill(source, {{{0, 0, 0}, {}, {}}, {{1, 0, 0}, {}, {}}, {{0, 1, 0}, {}, {}}}, indices);
        MemoryFile memory;
        // Saving does not check the indices, so the bad subset reaches the file and the refusal
        // comes from the loader.
        ASSERT_TRUE(source.Save(memory.Writer()));
        GFXMeshSubset loaded;
        EXPECT_EQ(loaded.Load(memory.Reader(), GFXMesh::kVersion), result);
    }
    EXPECT_EQ(LogRecorder::CountBeginningWith("Subset index buffer refers to vertex 3"), 1u);
}

TEST(GFXMeshSubsetFile, DropsTangentsOfAnotherCount)
{
    GFXMeshSubset source;
    Fill(source, {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}});
    ASSERT_TRUE(source.ComputeTangents());
    // Two tangents for three vertices. This mismatch does not refuse the block: the subset loads,
    // but without tangents and without their flag.
    source.GetTangentBuffer()->Resize(2);
    MemoryFile memory;
    source.Save(memory.Writer());
    GFXMeshSubset loaded;
    EXPECT_EQ(loaded.Load(memory.Reader(), GFXMesh::kVersion), GFXMeshSubset::LoadResult::kLoaded);
    EXPECT_EQ(loaded.GetTangentBuffer(), nullptr);
    EXPECT_FALSE(loaded.GetFlags() & GFXMeshSubset::kFlagTangents);
}

TEST(GFXMeshSubsetFile, SkinnedVerticesMustNameKnownJoints)
{
    LogRecorder log;
    // Two joints are added below, so 1 is the last valid number and 2 the first that names none.
    for (uint8 joint : {uint8(1), uint8(2)})
    {
        GFXMeshSubset source;
        GFXVertexBuffer* vertices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 1, vertices, nullptr));
        ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        // A weight above zero puts the joint number written next to use.
        vertices->GetLockedComponent<uint8>(0, GFXVertexBuffer::kWeights)[0] = 255;
        vertices->GetLockedComponent<uint8>(0, GFXVertexBuffer::kIndices)[0] = joint;
        vertices->Unlock();
        source.SetVertexBuffer(vertices);
        vertices->Release();
        source.AddJointInfo(10);
        source.AddJointInfo(20);
        MemoryFile memory;
        source.Save(memory.Writer());
        GFXMeshSubset loaded;
        EXPECT_EQ(loaded.Load(memory.Reader(), GFXMesh::kVersion), joint < 2 ? GFXMeshSubset::LoadResult::kLoaded : GFXMeshSubset::LoadResult::kRefused);
    }
}
}
}
