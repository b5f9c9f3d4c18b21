/*
 * Checks what the mesh tools add to a basic shape: vertex colours, further coordinate sets, other
 * primitive kinds, levels of detail and tangents. The tests on MeshExtrasTest build a mesh in a
 * MeshDocument, save it and compare what the engine's reader loads; the plain tests work on the
 * document's subset in memory and look at refusals and limits. Order matters to the calls:
 * coordinate set 1 comes before set 2, and the primitive kind is chosen before levels of detail
 * are added.
 */
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshExtras.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// Written as red, green, blue, alpha from the highest byte down, so kTeal has no red, 0x80 of
// green and blue, and an alpha of 0x40.
constexpr uint32 kRed = 0xFF0000FF, kTeal = 0x00808040;
// Four segments give five vertices: the centre, 0, and the rim, 1 to 4. The index lists below are
// written out for this number and have to change with it.
constexpr uint32 kDiscSegments = 4;

// Joins the four stored bytes by shifting, so the result doesn't depend on the machine's byte
// order: 00 80 80 40 gives 0x00808040, which is kTeal.
uint32 ColorOf(const GFXVertexBuffer& vertices, uint32 vertex)
{
    const uint8* bytes = vertices.GetComponent<uint8>(vertex, GFXVertexBuffer::kColor);
    return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3];
}

// Reads through ReadIndex rather than from the raw buffer, so the lists can be compared whatever
// width the indices are stored in.
std::vector<uint32> IndicesOf(const GFXIndexBuffer& indices)
{
    std::vector<uint32> values;
    for (uint32 i = 0; i < indices.GetIndexCount(); ++i)
        values.push_back(indices.ReadIndex(i));
    return values;
}

// Meshes written by the tools' writers and read back by the engine's mesh reader.
class MeshExtrasTest : public EngineCore::Testing::MeshResourceTest
{
protected:
    // The mesh `name`, made by `build`, written and loaded back; null when either fails.
    GFXMesh* WriteAndLoad(const char* name, const std::function<bool(GFXMesh&)>& build)
    {
        {
            // The document is gone before the load, so what the caller gets comes from the file.
            // The caller releases it.
            MeshDocument document;
            if (!build(document.GetMesh()) ||
                !document.Save(oFolder.Path() + "/Resources/Meshes/" + name + ".msh", ""))
                return nullptr;
        }
        return Load<GFXMesh>(name);
    }
};

// Colours and coordinate sets move the vertices to the layout that holds them; the loaded values are
// those written, colours in turn over the vertices, new sets made from the first.
TEST_F(MeshExtrasTest, ColoursAndCoordinateSetsLoadBackInTheirLayouts)
{
    struct Case
    {
        const char* pName;
        bool bColors;
        uint32 iSets;
        uint8 iFormat;
    };
    // "third" and "all" share format 11 because the layout with three coordinate sets has room for
    // colours anyway.
    const Case cases[] = {{"plain", false, 0, 1},  {"colored", true, 0, 15}, {"second", false, 1, 9},
                          {"both", true, 1, 8},    {"third", false, 2, 11},  {"all", true, 2, 11}};
    const Vector2 scale(0.5f, 0.25f), offset(0.5f, 0.0f);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // The sets are made in rising order, since set 2 is refused while set 1 is missing.
        // Multiplying the scale by the set's number makes the two differ, so a mix-up of the sets
        // would show.
        GFXMesh* loaded = WriteAndLoad(test.pName, [&](GFXMesh& mesh) {
            std::string error;
            bool built = MeshShapes::AddBox(mesh, Vector3(1, 1, 1));
            GFXMeshSubset& subset = *mesh.GetSubset(0);
            for (uint32 set = 1; set <= test.iSets; ++set)
                built = built && MeshExtras::SetTexCoordSet(subset, set, scale * float(set), offset, error);
            // Colours go on last. In the "all" case the layout already holds white ones by then,
            // which have to be replaced.
            return built && (!test.bColors || MeshExtras::SetColors(subset, {kRed, kTeal}, error));
        });
        ASSERT_NE(loaded, nullptr);
        const GFXVertexBuffer& vertices = *loaded->GetSubset(0)->GetVertexBuffer();
        EXPECT_EQ(vertices.GetFormat(), test.iFormat);
        // Six faces with four corners each; moving to another layout must not add or drop
        // vertices.
        EXPECT_EQ(vertices.GetVertexCount(), 24u);
        // Colours the third set brings along start white.
        for (uint32 v = 0; v < 4 && vertices.HasComponent(GFXVertexBuffer::kColor); ++v)
            EXPECT_EQ(ColorOf(vertices, v), !test.bColors ? 0xFFFFFFFFu : v % 2 ? kTeal : kRed) << v;
        for (uint32 set = 1; set <= test.iSets; ++set)
            for (uint32 v = 0; v < vertices.GetVertexCount(); ++v)
            {
                // The expected value is the first set scaled and then offset: (1, 1) becomes (1 *
                // 0.5 * 2 + 0.5, 1 * 0.25 * 2) = (1.5, 0.5) in set 2.
                const Vector2 uv = *vertices.GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
                const Vector2 made = *vertices.GetComponent<Vector2>(v, set == 1 ? GFXVertexBuffer::kTexCoord1 : GFXVertexBuffer::kTexCoord2);
                EXPECT_NEAR(made.x, uv.x * 0.5f * set + 0.5f, 1e-4f);
                EXPECT_NEAR(made.y, uv.y * 0.25f * set, 1e-4f);
            }
        loaded->Release();
    }
}

// A disc's fan-ordered triangles written as each primitive kind, with a level of detail below 0.5.
TEST_F(MeshExtrasTest, EveryPrimitiveKindAndItsLevelOfDetailLoadBack)
{
    struct Case
    {
        uint32 iKind;
        std::vector<uint32> aIndices;
        std::vector<uint32> aLOD;
    };
    // The disc's four triangles take 12 indices as a list. The strip puts three repeated indices
    // between triangles, so they start at 0, 6, 12 and 18, and an even start keeps each one's
    // winding. The fan names the centre once and closes on vertex 1. The line list has all three
    // edges of each triangle, 4 * 3 * 2 = 24 indices, while the line strip follows the fan's order
    // and returns to the centre.
    const Case cases[] = {
        {GFXMeshSubset::kTriangleList, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}, {0, 1, 3}},
        // Each triangle after the first starts at an even place, after repeated indices.
        {GFXMeshSubset::kTriangleStrip, {0, 1, 2, 2, 0, 0, 0, 2, 3, 3, 0, 0, 0, 3, 4, 4, 0, 0, 0, 4, 1}, {0, 1, 3}},
        {GFXMeshSubset::kTriangleFan, {0, 1, 2, 3, 4, 1}, {0, 1, 3, 1}},
        {GFXMeshSubset::kLineList, {0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3, 0, 0, 3, 3, 4, 4, 0, 0, 4, 4, 1, 1, 0}, {1, 3}},
        {GFXMeshSubset::kLineStrip, {0, 1, 2, 3, 4, 1, 0}, {1, 3}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iKind);
        GFXMesh* loaded = WriteAndLoad("disc", [&](GFXMesh& mesh) {
            std::string error;
            if (!MeshShapes::AddDisc(mesh, 2.0f, kDiscSegments))
                return false;
            GFXMeshSubset& subset = *mesh.GetSubset(0);
            // The kind has to come first: once a level of detail exists, a change to another kind
            // is refused.
            return MeshExtras::SetPrimitive(subset, test.iKind, error) && MeshExtras::AddLOD(subset, 0.5f, test.aLOD, error);
        });
        ASSERT_NE(loaded, nullptr);
        const GFXMeshSubset& subset = *loaded->GetSubset(0);
        EXPECT_EQ(subset.GetPrimitiveType(), test.iKind);
        // Another kind rewrites the indices and leaves the vertices alone: the centre and one for
        // each segment.
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), kDiscSegments + 1);
        EXPECT_EQ(IndicesOf(*subset.GetIndexBuffer()), test.aIndices);
        ASSERT_EQ(subset.GetLODs().GetCount(), 1u);
        EXPECT_EQ(subset.GetLODs()[0].fThreshold, 0.5f);
        EXPECT_EQ(IndicesOf(*subset.GetLODs()[0].pIndexBuffer), test.aLOD);
        // A value below the 0.5 threshold picks the level's own indices, a value above it the full
        // ones.
        EXPECT_EQ(subset.GetLODIndexBuffer(0.25f), subset.GetLODs()[0].pIndexBuffer);
        EXPECT_EQ(subset.GetLODIndexBuffer(0.75f), subset.GetIndexBuffer());
        loaded->Release();
    }
}

TEST_F(MeshExtrasTest, TangentsLoadBackOnePerVertex)
{
    GFXMesh* loaded = WriteAndLoad("tangents", [](GFXMesh& mesh) {
        std::string error;
        // Colours are added after the tangents are computed, so this also shows that a change of
        // the vertex layout keeps the tangent buffer.
        return MeshShapes::AddBox(mesh, Vector3(1, 1, 1)) && mesh.GetSubset(0)->ComputeTangents() &&
               MeshExtras::SetColors(*mesh.GetSubset(0), {kRed}, error);
    });
    ASSERT_NE(loaded, nullptr);
    const GFXMeshSubset& subset = *loaded->GetSubset(0);
    EXPECT_TRUE(subset.GetFlags() & GFXMeshSubset::kFlagTangents);
    ASSERT_NE(subset.GetTangentBuffer(), nullptr);
    EXPECT_EQ(subset.GetTangentBuffer()->GetFormat(), 4);
    EXPECT_EQ(subset.GetTangentBuffer()->GetVertexCount(), subset.GetVertexBuffer()->GetVertexCount());
    // A tangent is four floats: a direction of unit length and a sign, 1 or -1, that tells which
    // way the bitangent points.
    const float* tangent = subset.GetTangentBuffer()->GetComponent<float>(0, GFXVertexBuffer::kTangent);
    EXPECT_NEAR(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2], 1.0f, 1e-4f);
    EXPECT_EQ(std::abs(tangent[3]), 1.0f);
    loaded->Release();
}

// Each refusal names its reason and leaves the subset as it was.
TEST(MeshExtras, RefusesWhatTheSubsetCannotHold)
{
    struct Case
    {
        const char* pWhat;
        bool bDisc;
        std::function<bool(GFXMeshSubset&, std::string&)> fApply;
    };
    // The disc has vertices 0 to 4, so kDiscSegments + 1 = 5 is the first index past them. A box
    // cannot be a fan, as its triangles have no vertex common to all.
    const Case cases[] = {
        {"no colours", false, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetColors(s, {}, e); }},
        {"set 3", false, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetTexCoordSet(s, 3, Vector2(1, 1), Vector2(), e); }},
        {"set 0", false, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetTexCoordSet(s, 0, Vector2(1, 1), Vector2(), e); }},
        {"set 2 before 1", false, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetTexCoordSet(s, 2, Vector2(1, 1), Vector2(), e); }},
        {"a box as a fan", false, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetPrimitive(s, GFXMeshSubset::kTriangleFan, e); }},
        {"kind 5", true, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::SetPrimitive(s, 5, e); }},
        {"a strip again", true,
         [](GFXMeshSubset& s, std::string& e) {
             // The first call succeeds and changes the subset, and the second is refused because
             // the indices are no longer a triangle list. That is why this case is left out of the
             // checks for an unchanged kind and index count.
             return MeshExtras::SetPrimitive(s, GFXMeshSubset::kTriangleStrip, e) && MeshExtras::SetPrimitive(s, GFXMeshSubset::kTriangleFan, e);
         }},
        {"an index past the vertices", true, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::AddLOD(s, 0.5f, {0, 1, kDiscSegments + 1}, e); }},
        {"no indices", true, [](GFXMeshSubset& s, std::string& e) { return MeshExtras::AddLOD(s, 0.5f, {}, e); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pWhat);
        MeshDocument document;
        ASSERT_TRUE(test.bDisc ? MeshShapes::AddDisc(document.GetMesh(), 1.0f, kDiscSegments) : MeshShapes::AddBox(document.GetMesh(), Vector3(1, 1, 1)));
        GFXMeshSubset& subset = *document.GetMesh().GetSubset(0);
        // Taken before the refused call, to be compared with the count after it.
        const uint32 indexCount = subset.GetIndexBuffer()->GetIndexCount();
        std::string error;
        EXPECT_FALSE(test.fApply(subset, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(subset.GetVertexBuffer()->GetFormat(), 1);
        EXPECT_EQ(subset.GetLODs().GetCount(), 0u);
        if (std::string(test.pWhat) != "a strip again")
        {
            EXPECT_EQ(subset.GetPrimitiveType(), uint32(GFXMeshSubset::kTriangleList));
            EXPECT_EQ(subset.GetIndexBuffer()->GetIndexCount(), indexCount);
        }
    }
}

// Levels of detail hold indices of the subset's kind: another kind is refused, as it would misread
// them, the same one keeps them.
TEST(MeshExtras, AnotherPrimitiveKindIsRefusedOverLevelsOfDetail)
{
    MeshDocument document;
    ASSERT_TRUE(MeshShapes::AddDisc(document.GetMesh(), 1.0f, kDiscSegments));
    GFXMeshSubset& subset = *document.GetMesh().GetSubset(0);
    std::string error;
    ASSERT_TRUE(MeshExtras::AddLOD(subset, 0.5f, {0, 1, 3}, error));
    // Asking for the kind the subset already has succeeds and must not drop the level.
    ASSERT_TRUE(MeshExtras::SetPrimitive(subset, GFXMeshSubset::kTriangleList, error));
    EXPECT_EQ(subset.GetLODs().GetCount(), 1u);
    EXPECT_FALSE(MeshExtras::SetPrimitive(subset, GFXMeshSubset::kTriangleFan, error));
    // The message tells the user of the tool which order of options works, so its wording is
    // checked too.
    EXPECT_NE(error.find("give --primitive before --lod"), std::string::npos) << error;
    EXPECT_EQ(subset.GetPrimitiveType(), uint32(GFXMeshSubset::kTriangleList));
    EXPECT_EQ(subset.GetLODs().GetCount(), 1u);
}

// A level of detail the renderer would never draw, or whose indices leave part of a primitive over,
// is refused; at the limits (just above 0, just below the level before, whole primitives) it is kept.
TEST(MeshExtras, RefusesALevelOfDetailNeverDrawnOrCutShort)
{
    struct Case
    {
        uint32 iKind;
        float fFirst, fSecond;
        std::vector<uint32> aIndices;
        bool bKept;
    };
    // A second threshold has to lie above 0 and below the first, 0.5; equal to it is already too
    // much. Index counts follow the kind: multiples of three for a triangle list, at least three
    // for a fan, an even number for a line list and at least two for a line strip. So the same
    // four indices are refused as a list and kept as a fan.
    const Case cases[] = {
        {GFXMeshSubset::kTriangleList, 0.5f, 0.25f, {0, 1, 3}, true},
        {GFXMeshSubset::kTriangleList, 0.5f, 0.0f, {0, 1, 3}, false},
        {GFXMeshSubset::kTriangleList, 0.5f, 1e-30f, {0, 1, 3}, true},
        {GFXMeshSubset::kTriangleList, 0.5f, -1.0f, {0, 1, 3}, false},
        {GFXMeshSubset::kTriangleList, 0.5f, 0.5f, {0, 1, 3}, false},
        {GFXMeshSubset::kTriangleList, 0.5f, 0.75f, {0, 1, 3}, false},
        {GFXMeshSubset::kTriangleList, 0.5f, 0.25f, {0, 1, 3, 4}, false},
        {GFXMeshSubset::kTriangleList, 0.5f, 0.25f, {0, 1}, false},
        {GFXMeshSubset::kTriangleFan, 0.5f, 0.25f, {0, 1, 3, 4}, true},
        {GFXMeshSubset::kTriangleFan, 0.5f, 0.25f, {0, 1}, false},
        {GFXMeshSubset::kLineList, 0.5f, 0.25f, {0, 1, 1, 3}, true},
        {GFXMeshSubset::kLineList, 0.5f, 0.25f, {0, 1, 3}, false},
        {GFXMeshSubset::kLineStrip, 0.5f, 0.25f, {0, 1}, true},
        {GFXMeshSubset::kLineStrip, 0.5f, 0.25f, {0}, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.iKind) + " " + std::to_string(test.fSecond) + " " + std::to_string(test.aIndices.size()));
        MeshDocument document;
        ASSERT_TRUE(MeshShapes::AddDisc(document.GetMesh(), 1.0f, kDiscSegments));
        GFXMeshSubset& subset = *document.GetMesh().GetSubset(0);
        std::string error;
        ASSERT_TRUE(MeshExtras::SetPrimitive(subset, test.iKind, error)) << error;
        // The first level must itself be valid for each kind. {0, 1, 3, 1} makes two triangles as
        // a fan and two lines as a line list, but would leave one index over as a triangle list,
        // which therefore gets three.
        const std::vector<uint32> first = test.iKind == GFXMeshSubset::kLineStrip ? std::vector<uint32>{0, 1, 3} : std::vector<uint32>{0, 1, 3, 1};
        ASSERT_TRUE(MeshExtras::AddLOD(subset, test.fFirst, test.iKind == GFXMeshSubset::kTriangleList ? std::vector<uint32>{0, 1, 3} : first, error)) << error;
        EXPECT_EQ(MeshExtras::AddLOD(subset, test.fSecond, test.aIndices, error), test.bKept) << error;
        // A refused second level leaves the first in place, so the count stays at 1.
        EXPECT_EQ(subset.GetLODs().GetCount(), test.bKept ? 2u : 1u);
    }
}

// A disc needs three segments.
TEST(MeshExtras, ADiscHasAtLeastThreeSegments)
{
    MeshDocument document;
    // The refused disc must not leave a subset behind, as subset 0 is taken below to be the disc
    // with three segments, whose three triangles have 9 indices.
    EXPECT_FALSE(MeshShapes::AddDisc(document.GetMesh(), 1.0f, 2));
    ASSERT_TRUE(MeshShapes::AddDisc(document.GetMesh(), 1.0f, 3));
    EXPECT_EQ(document.GetMesh().GetSubset(0)->GetIndexBuffer()->GetIndexCount(), 9u);
}
}
}
