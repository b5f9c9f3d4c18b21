/*
 * Checks how a mesh subset is cut down to a chosen set of vertex components, given as a bit mask.
 * The first test builds a coloured box, narrows it, saves it and loads the file through the
 * engine, so its checks run on what was read back. The second works in memory and covers refusals:
 * a mask that matches no layout exactly, and a skinned subset asked to drop its weights.
 */
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshExtras.h"
#include "Tools/Mesh/MeshLayout.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// The buffer's component constants are bit positions, so these masks can be joined with |, while
// HasComponent and GetComponent take the unshifted constants.
constexpr uint32 kPosition = 1u << GFXVertexBuffer::kPosition, kNormal = 1u << GFXVertexBuffer::kNormal, kUV = 1u << GFXVertexBuffer::kTexCoord0,
                 kColor = 1u << GFXVertexBuffer::kColor, kWeights = 1u << GFXVertexBuffer::kWeights, kJoints = 1u << GFXVertexBuffer::kIndices;

using MeshLayoutTest = EngineCore::Testing::MeshResourceTest;

// A subset keeps just the components asked for, in the mesh file's layout holding them, and the engine
// reads each back with the positions, coordinates and colours written.
TEST_F(MeshLayoutTest, SubsetsWithoutNormalsOrCoordinatesLoadBackInTheirLayouts)
{
    const struct
    {
        const char* pName;
        uint32 iComponents;
        uint8 iFormat;
    } cases[] = {{"Colored", kPosition | kColor, 5},
                 {"ColoredMapped", kPosition | kColor | kUV, 6},
                 {"MapOnly", kUV, 7},
                 {"Mapped", kPosition | kUV, 20},
                 {"Full", kPosition | kNormal | kUV, 1}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pName);
        {
            MeshDocument document;
            std::string error;
            ASSERT_TRUE(MeshShapes::AddBox(document.GetMesh(), Vector3(2, 4, 6)));
            GFXMeshSubset& subset = *document.GetMesh().GetSubset(0);
            // Colours go in before the layout is narrowed, so the call below has a colour
            // component to keep or drop.
            ASSERT_TRUE(MeshExtras::SetColors(subset, {0x11223344u}, error)) << error;
            ASSERT_TRUE(MeshLayout::SetComponents(subset, test.iComponents, error)) << error;
            ASSERT_TRUE(document.Save(oFolder.Path() + "/Resources/Meshes/" + test.pName + ".msh", ""));
        }
        GFXMesh* mesh = Load<GFXMesh>(test.pName);
        ASSERT_NE(mesh, nullptr);
        const GFXVertexBuffer* vertices = mesh->GetSubset(0)->GetVertexBuffer();
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(vertices->GetFormat(), test.iFormat);
        ASSERT_EQ(vertices->GetVertexCount(), 24u);
        // MapOnly stores no positions, so reading one there would have nothing to point at.
        if (test.iComponents & kPosition)
        {
            // A 2 x 4 x 6 box about the origin has corners 1, 2 and 3 away along the axes, so the
            // sum is 6 whichever corner comes first.
            const Vector3& corner = *vertices->GetComponent<Vector3>(0, GFXVertexBuffer::kPosition);
            EXPECT_EQ(std::fabs(corner.x) + std::fabs(corner.y) + std::fabs(corner.z), 6.0f);
        }
        if (test.iComponents & kColor)
        {
            // One colour was given for 24 vertices, so the last vertex shows that it reached them
            // all. Its bytes lie highest first: 0x11, 0x22, 0x33, 0x44.
            const uint8* color = vertices->GetComponent<uint8>(23, GFXVertexBuffer::kColor);
            EXPECT_EQ(color[0], 0x11);
            EXPECT_EQ(color[3], 0x44);
        }
        EXPECT_EQ(vertices->HasComponent(GFXVertexBuffer::kNormal), (test.iComponents & kNormal) != 0);
        mesh->Release();
    }
}

TEST_F(MeshLayoutTest, RefusesComponentsNoLayoutHoldsAndSkinnedSubsets)
{
    const struct
    {
        uint32 iComponents;
        const char* pError;
    } cases[] = {{0, "no vertex layout holds exactly these components"},
                 {kNormal | kColor, "no vertex layout holds exactly these components"},
                 {kPosition | kNormal, "no vertex layout holds exactly these components"},
                 {kPosition | kNormal | kUV | kWeights, "no vertex layout holds exactly these components"}};
    MeshDocument document;
    ASSERT_TRUE(MeshShapes::AddBox(document.GetMesh(), Vector3(1, 1, 1)));
    GFXMeshSubset& subset = *document.GetMesh().GetSubset(0);
    // The cases share one subset, so a refusal must leave it in format 1 for the next.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.iComponents);
        std::string error;
        EXPECT_FALSE(MeshLayout::SetComponents(subset, test.iComponents, error));
        EXPECT_EQ(error, test.pError);
        EXPECT_EQ(subset.GetVertexBuffer()->GetFormat(), 1u);
    }
    // Weighted vertices keep their weights.
    GFXVertexBuffer* skinned = MeshLayout::CopyInFormat(*subset.GetVertexBuffer(), 2);
    ASSERT_NE(skinned, nullptr);
    subset.SetVertexBuffer(skinned);
    skinned->Release();
    std::string error;
    // This mask is accepted for the unskinned box above (format 20), so the refusal here comes
    // from the weights.
    EXPECT_FALSE(MeshLayout::SetComponents(subset, kPosition | kUV, error));
    EXPECT_EQ(error, "the subset is skinned");
    EXPECT_TRUE(MeshLayout::SetComponents(subset, kPosition | kNormal | kUV | kWeights | kJoints, error)) << error;
}
}
}
