/*
 * Tests the path from OBJ text or generated shapes, through a mesh document and its saved files,
 * to the mesh the engine loads. Tests on the fixture build a document in a temporary folder and
 * save it; those that expect success then load the result by name and compare it with what was
 * built or with known geometry. The two reader tests at the end need no files and call the reader
 * on a mesh made by a local factory. The resource factory is reached through a global pointer, so
 * it has to be set before resources are created and cleared before the factory goes away.
 */
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshObjReader.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// A unit cube, one quad a face, with its own normals and texture coordinates.
const char* const kCube = R"(
v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn -1 0 0
vn 1 0 0
vn 0 -1 0
vn 0 1 0
f 1/1/1 4/4/1 3/3/1 2/2/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 5/2/3 8/3/3 4/4/3
f 2/1/4 3/2/4 7/3/4 6/4/4
f 1/1/5 2/2/5 6/3/5 5/4/5
f 4/1/6 8/2/6 7/3/6 3/4/6
)";

// A triangle's corners as (position, normal, uv) numbers, for comparing meshes whatever their vertex
// and triangle order.
using Triangle = std::array<float, 24>;

// Flattens the mesh into one sorted list of triangles, so two meshes compare equal even if their
// vertices are numbered differently. The order of corners within a triangle is kept, so a triangle
// starting at another corner counts as different. Each vertex buffer must hold positions, normals
// and coordinates, as the pointers are read without a check.
std::vector<Triangle> Triangles(const GFXMesh& mesh)
{
    std::vector<Triangle> triangles;
    for (uint32 s = 0; s < mesh.GetSubsetCount(); ++s)
    {
        const GFXMeshSubset* subset = mesh.GetSubset(s);
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        // Adding 3 on the left avoids subtracting from an unsigned count, which would wrap for an
        // empty buffer; one or two leftover indices are ignored.
        for (uint32 i = 0; i + 3 <= indices->GetIndexCount(); i += 3)
        {
            Triangle triangle;
            for (uint32 c = 0; c < 3; ++c)
            {
                const uint32 v = indices->ReadIndex(i + c);
                const Vector3 p = *vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition);
                const Vector3 n = *vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal);
                const Vector2 uv = *vertices->GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
                const float values[8] = {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
                // Eight floats a corner: corner 0 fills 0 to 7, corner 1 fills 8 to 15 and corner
                // 2 fills 16 to 23.
                std::copy(values, values + 8, triangle.begin() + c * 8);
            }
            triangles.push_back(triangle);
        }
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Gives each test its own folder laid out like the game's resources, with a factory that loads
// from it. The mesh LoadBack returns is the caller's to release, before the factory is destroyed
// with the fixture.
class MeshToolTest : public ::testing::Test
{
protected:
    MeshToolTest() : sRoot((oFolder.Path() + "/").c_str())
    {
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Meshes");
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Skeletons");
    }

    // The mesh file at `name` as the engine loads it, through a factory over the folder.
    GFXMesh* LoadBack(const char* name)
    {
        // The global services keep pointers to this fixture's members, so TearDown has to clear
        // them. The skeleton type is registered as well, because loading a mesh can bring in the
        // skeleton it names.
        CoreServices::SetRootPath(&sRoot);
        CoreServices::SetResourceFactory(&oFactory);
        oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        oFactory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
        return static_cast<GFXMesh*>(oFactory.GetResource(GFXMesh::kResourceType, name, String(), false));
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the services are not left pointing at a dead
        // root path or factory.
        CoreServices::SetRootPath(nullptr);
        CoreServices::SetResourceFactory(nullptr);
    }
    std::string MeshPath(const char* name) const { return oFolder.Path() + "/Resources/Meshes/" + name + ".msh"; }

    // Has to stay declared before sRoot, whose initialiser reads the folder's path; members are
    // built in order of declaration.
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    ResourceFactory oFactory;
};

TEST_F(MeshToolTest, ObjCubeLoadsBackEqual)
{
    std::vector<Triangle> written;
    {
        MeshDocument document;
        std::string error;
        ASSERT_TRUE(MeshObjReader::Read(kCube, document.GetMesh(), error)) << error;
        // The cube's text has no usemtl line, so its faces stay in one subset.
        ASSERT_EQ(document.GetMesh().GetSubsetCount(), 1u);
        // Each face's four corners weld; faces share no normal.
        EXPECT_EQ(document.GetMesh().GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 24u);
        written = Triangles(document.GetMesh());
        ASSERT_TRUE(document.Save(MeshPath("cube"), ""));
    }
    // Six quads split into two triangles each.
    ASSERT_EQ(written.size(), 12u);
    GFXMesh* loaded = LoadBack("cube");
    ASSERT_NE(loaded, nullptr);
    // Compared without a tolerance: the cube's numbers are 0, 0.5 and 1 with their negatives,
    // which floats hold exactly.
    EXPECT_EQ(Triangles(*loaded), written);
    EXPECT_EQ(loaded->GetBoundingBox().oMin, Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(loaded->GetBoundingBox().oMax, Vector3(0.5f, 0.5f, 0.5f));
    loaded->Release();
}

TEST_F(MeshToolTest, ShapesAndTheirSkeletonLoadBack)
{
    {
        MeshDocument document;
        ASSERT_TRUE(MeshShapes::AddPlane(document.GetMesh(), 2, 4, 2));
        ASSERT_TRUE(MeshShapes::AddSphere(document.GetMesh(), 3, 8));
        GFXSkeleton& skeleton = document.UseSkeleton("rig");
        ASSERT_TRUE(skeleton.AddJoint("hip", "", Vector3(0, 1, 0), Quaternion(), Quaternion()));
        // The skeleton file is named after the skeleton, so the loaded mesh can find "rig" by
        // name.
        ASSERT_TRUE(document.Save(MeshPath("shapes"), oFolder.Path() + "/Resources/Skeletons/rig.ske"));
    }
    GFXMesh* loaded = LoadBack("shapes");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSubsetCount(), 2u);
    // 3 x 3 grid vertices, eight triangles.
    EXPECT_EQ(loaded->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 9u);
    EXPECT_EQ(loaded->GetSubset(0)->GetIndexBuffer()->GetIndexCount(), 24u);
    // The sphere of radius 3 sets the bounds, as the 2 x 4 plane reaches just 1 and 2 from the
    // centre.
    EXPECT_EQ(loaded->GetBoundingBox().oMax, Vector3(3, 3, 3));
    // The radius matches the farthest vertex, not the corner of the bounding box, which lies about
    // 5.2 away.
    EXPECT_NEAR(loaded->GetSphereRadius(), 3.0f, 1e-5f);
    ASSERT_NE(loaded->GetSkeleton(), nullptr);
    EXPECT_EQ(loaded->GetSkeleton()->GetJointCount(), 1u);
    loaded->Release();
}

// Every generated shape, as the engine loads it, faces outwards: each triangle winds counter-clockwise
// seen from the side its corners' normals point to, and those point away from the shape's centre
// (the flat shapes face +y).
TEST_F(MeshToolTest, GeneratedShapesWindTowardsTheirNormalsAndFaceOutwards)
{
    // The lambdas capture nothing, so they convert to plain function pointers. The name also
    // serves as the file name, so it must differ between rows.
    const struct
    {
        const char* pName;
        bool (*fnAdd)(GFXMesh&);
        bool bFlat;
    } shapes[] = {
        {"box", [](GFXMesh& mesh) { return MeshShapes::AddBox(mesh, Vector3(1, 2, 3)); }, false},
        {"sphere", [](GFXMesh& mesh) { return MeshShapes::AddSphere(mesh, 2, 12); }, false},
        {"coarse sphere", [](GFXMesh& mesh) { return MeshShapes::AddSphere(mesh, 1, 3); }, false},
        {"plane", [](GFXMesh& mesh) { return MeshShapes::AddPlane(mesh, 2, 4, 3); }, true},
        {"disc", [](GFXMesh& mesh) { return MeshShapes::AddDisc(mesh, 1, 6); }, true},
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.pName);
        {
            MeshDocument document;
            ASSERT_TRUE(shape.fnAdd(document.GetMesh()));
            ASSERT_TRUE(document.Save(MeshPath(shape.pName), ""));
        }
        GFXMesh* loaded = LoadBack(shape.pName);
        ASSERT_NE(loaded, nullptr);
        const GFXVertexBuffer* vertices = loaded->GetSubset(0)->GetVertexBuffer();
        const GFXIndexBuffer* indices = loaded->GetSubset(0)->GetIndexBuffer();
        uint32 triangles = 0;
        for (uint32 i = 0; i + 3 <= indices->GetIndexCount(); i += 3)
        {
            // normal and centre are running sums over the three corners, so they rely on a new
            // Vector3 being zero.
            Vector3 corners[3], normal, centre;
            for (uint32 c = 0; c < 3; ++c)
            {
                const uint32 v = indices->ReadIndex(i + c);
                corners[c] = *vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition);
                normal += *vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal);
                centre += corners[c] * (1.0f / 3.0f);
            }
            // The cross product points to the side from which the corners run counter-clockwise:
            // (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), which is up. Its length is twice the
            // triangle's area.
            const Vector3 winding = Cross(corners[1] - corners[0], corners[2] - corners[0]);
            // The sphere's poles leave triangles of no area.
            if (winding.GetLength() < 1e-6f)
                continue;
            // Counts the triangles really checked, so a shape whose triangles were all skipped
            // fails below instead of passing unseen.
            ++triangles;
            // The summed normal is not scaled to unit length, since the sign of the product is
            // enough.
            EXPECT_GT(Dot(winding, normal), 0.0f) << "triangle " << i / 3;
            // The direction from the origin to the triangle's centre points outwards for a closed
            // shape around the origin. In a flat shape it can lie in the surface itself, so +y is
            // used.
            const Vector3 outward = shape.bFlat ? Vector3(0, 1, 0) : centre;
            EXPECT_GT(Dot(normal, outward), 0.0f) << "triangle " << i / 3;
        }
        EXPECT_GT(triangles, 0u);
        loaded->Release();
    }
}

// The engine refuses a skeleton whose parents loop: the tool writes neither it nor its mesh.
TEST_F(MeshToolTest, ALoopingSkeletonIsNotWritten)
{
    // Created before the save so that the message logged there is counted.
    EngineCore::Testing::LogRecorder log;
    MeshDocument document;
    ASSERT_TRUE(MeshShapes::AddBox(document.GetMesh(), Vector3(1, 1, 1)));
    GFXSkeleton& skeleton = document.UseSkeleton("loop");
    // A joint may name a parent that has not been added yet, so both calls succeed and the loop is
    // found when saving.
    ASSERT_TRUE(skeleton.AddJoint("hip", "knee", Vector3(), Quaternion(), Quaternion()));
    ASSERT_TRUE(skeleton.AddJoint("knee", "hip", Vector3(), Quaternion(), Quaternion()));
    const std::string skeletonPath = oFolder.Path() + "/Resources/Skeletons/loop.ske";
    EXPECT_FALSE(document.Save(MeshPath("looped"), skeletonPath));
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("Skeleton 'loop' has joints whose parents form a cycle"), 1u);
    EXPECT_FALSE(std::filesystem::exists(skeletonPath));
    EXPECT_FALSE(std::filesystem::exists(MeshPath("looped")));
}

TEST(MeshObjReader, RefusesMalformedLinesAndIndices)
{
    // Indices count from 1, and negative ones count back from the latest vertex: with three
    // vertices -3 is the first, so -4 falls outside.
    for (const char* text : {"v 0 0 0\nf 1 2 3\n", "v 0 0\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/9 2 3\n",
                             "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n",
                             // The most negative index there is, and one past it, which reads as the same.
                             "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -9223372036854775808\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -9223372036854775809\n",
                             // Nothing to draw: no text, no face, text that is no OBJ file.
                             "", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "\x89PNG\r\n\x1a\n"})
    {
        // Every text gets a new factory and mesh, so nothing read before one refusal carries over
        // to the next text.
        ResourceFactory factory;
        CoreServices::SetResourceFactory(&factory);
        factory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        GFXMesh* mesh = static_cast<GFXMesh*>(factory.CreateResource(GFXMesh::kResourceType, "m", String(), false));
        std::string error;
        EXPECT_FALSE(MeshObjReader::Read(text, *mesh, error)) << text;
        EXPECT_FALSE(error.empty());
        // The mesh goes before the factory that made it, which ends with this pass of the loop.
        mesh->Release();
        CoreServices::SetResourceFactory(nullptr);
    }
}

TEST(MeshObjReader, NegativeIndicesAndMissingNormals)
{
    ResourceFactory factory;
    CoreServices::SetResourceFactory(&factory);
    factory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
    GFXMesh* mesh = static_cast<GFXMesh*>(factory.CreateResource(GFXMesh::kResourceType, "m", String(), false));
    std::string error;
    // With three vertices, -3 -2 -1 names the same corners as 1 2 3. The usemtl line between the
    // faces starts a second subset.
    ASSERT_TRUE(MeshObjReader::Read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nusemtl other\nf 1 2 3\n", *mesh, error)) << error;
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    const GFXVertexBuffer* vertices = mesh->GetSubset(0)->GetVertexBuffer();
    // The text gives no normals, so the reader works them out from the face: edges (1,0,0) and
    // (0,1,0) have the cross product (0,0,1).
    const Vector3 normal = *vertices->GetComponent<Vector3>(0, GFXVertexBuffer::kNormal);
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
    mesh->Release();
    CoreServices::SetResourceFactory(nullptr);
}
}
}
