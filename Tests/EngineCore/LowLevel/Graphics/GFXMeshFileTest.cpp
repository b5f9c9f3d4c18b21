/*
 * Checks how meshes are read from files, saved, bound to skeletons and given bounding volumes, and
 * what the mesh generator builds. WriteMesh and WriteSubset lay out a mesh file field by field for
 * a chosen version, so old layouts, cut files and missing skeletons can be fed to the loader. The
 * parameterized test loads versions 1 to 10; the others build meshes in memory, some of which they
 * save and load again. Warnings are checked by counting recorded log lines by how they begin.
 */
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
// One indexed, skinned triangle with tangents, in the subset block of mesh file `version`.
void WriteSubset(File& file, uint8 version)
{
    // The order and width of each value written here is the file layout, so a value of another
    // type would shift everything after it.
    file << uint32(0x1 | 0x4 | 0x10) << uint32(0);
    file << uint32(0xFFFFFFFF) << uint8(1) << uint32(3) << uint8(32) << uint8(1);
    // Position, normal and texture coordinate take 12 + 12 + 8 bytes, the 32 written ahead of the
    // vertices. The farthest corner is (0, 2, 0), which gives the computed box and radius that the
    // version test expects.
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, 0)})
        file << p << Vector3(0, 0, 1) << Vector2(p.x, p.y);
    file << uint32(3) << uint8(2) << uint16(0) << uint16(1) << uint16(2);
    // Tangents are in the file from version 8 on, as a second vertex block of 16 bytes per vertex,
    // one Vector4 each.
    if (version >= 8)
    {
        file << uint32(0xFFFFFFFF) << uint8(1) << uint32(3) << uint8(16) << uint8(4);
        for (int i = 0; i < 3; ++i)
            file << Vector4(1, 0, 0, 1);
    }
    // Only version 1 has a string here. The loader has to step over it to find whatever follows.
    if (version == 1)
        file << String("left over");
    if (version >= 6)
    {
        // One joint, stored by name in version 6 and as a key from version 7 on. Both have to load
        // as the same key.
        file << uint32(1);
        if (version >= 7)
            file << Key("hip");
        else
            file << String("hip");
    }
    // The box is deliberately far larger than the triangle, so a loaded value shows whether it was
    // read from the file or computed from the vertices.
    if (version >= 9)
        file << Vector3(-5, -5, -5) << Vector3(5, 5, 5);
}

// The skeleton is optional: with one, the flags gain the lowest bit and the name goes after the
// last subset; with null, neither is written. The sphere is stored from version 3 on and the mesh
// box from version 9 on, both with values the triangle could not produce.
void WriteMesh(File& file, uint8 version, uint32 subsets, const char* skeleton = nullptr)
{
    file << uint32(skeleton ? 0x101 : 0x100);
    if (version > 2)
        file << Vector3(0, 0, 0) << 42.0f;
    if (version > 8)
        file << Vector3(-1, -1, -1) << Vector3(9, 9, 9);
    file << subsets;
    for (uint32 i = 0; i < subsets; ++i)
        WriteSubset(file, version);
    if (skeleton)
        file << String(skeleton);
}

class GFXMeshFileTest : public MeshResourceTest, public ::testing::WithParamInterface<uint8>
{
};

// Every version: what each holds is kept, what it lacks is worked out.
TEST_P(GFXMeshFileTest, ReadsEveryVersion)
{
    const uint8 version = GetParam();
    WriteFile(GFXMesh::kResourceType, "m", version, [&](File& file) { WriteMesh(file, version, 1); });
    GFXMesh* mesh = Load<GFXMesh>("m");
    ASSERT_NE(mesh, nullptr);
    // The skeleton bit is masked out, so this holds only the remaining flags to what was written.
    EXPECT_EQ(mesh->GetFlags() & ~GFXMesh::kFlagSkeleton, 0x100u);
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    const GFXMeshSubset* subset = mesh->GetSubset(0);
    EXPECT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 3u);
    EXPECT_EQ(ReadIndices(subset->GetIndexBuffer()), (std::vector<uint32>{0, 1, 2}));
    EXPECT_EQ(subset->GetTangentBuffer() != nullptr, version >= 8);
    ASSERT_EQ(subset->GetJointInfos().GetCount(), version >= 6 ? 1u : 0u);
    if (version >= 6)
    {
        EXPECT_EQ(subset->GetJointInfos()[0].iKey, Key("hip"));
    }
    // Below version 9 the boxes come from the vertices, (0, 0, 0) to (1, 2, 0). The radius follows
    // the same split: versions 3 to 8 do store 42, yet the mesh must report 2, the distance of the
    // farthest vertex from the origin.
    const bool stored = version >= 9;
    EXPECT_EQ(mesh->GetBoundingBox().oMin, stored ? Vector3(-1, -1, -1) : Vector3(0, 0, 0));
    EXPECT_EQ(mesh->GetBoundingBox().oMax, stored ? Vector3(9, 9, 9) : Vector3(1, 2, 0));
    EXPECT_EQ(subset->GetBoundingBox().oMax, stored ? Vector3(5, 5, 5) : Vector3(1, 2, 0));
    EXPECT_EQ(mesh->GetSphereRadius(), stored ? 42.0f : 2.0f);
    mesh->Release();
}

// The end of the range is exclusive, so this runs versions 1 to 10. The naming function makes a
// failing version readable in the test's name.
INSTANTIATE_TEST_SUITE_P(Versions, GFXMeshFileTest, ::testing::Range(uint8(1), uint8(11)),
                         [](const auto& info) { return "Version" + std::to_string(int(info.param)); });

using GFXMeshResourceTest = MeshResourceTest;

TEST_F(GFXMeshResourceTest, NoSubsetsGiveZeroVolumesUntilUpdated)
{
    // The header written here carries a radius of 42, but with no subsets the loaded mesh reports
    // zero instead.
    WriteFile(GFXMesh::kResourceType, "empty", GFXMesh::kVersion, [](File& file) { WriteMesh(file, GFXMesh::kVersion, 0); });
    GFXMesh* mesh = Load<GFXMesh>("empty");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->GetBoundingBox().IsZero());
    EXPECT_EQ(mesh->GetSphereRadius(), 0.0f);
    // An update over no vertices leaves the box minimum at its large starting value, which no
    // vertex has pulled down, and lifts the radius to its floor of 0.01.
    mesh->UpdateBoundingVolumes();
    EXPECT_EQ(mesh->GetBoundingBox().oMin, Vector3(9999999, 9999999, 9999999));
    EXPECT_EQ(mesh->GetSphereRadius(), 0.01f);
    mesh->Release();
}

TEST_F(GFXMeshResourceTest, RefusesNewerFilesAndKeepsWhatATruncatedOneHolds)
{
    LogRecorder log;
    // The body is a valid version 10 one, so the version number 11 is the only thing that can get
    // it refused.
    WriteFile(GFXMesh::kResourceType, "new", 11, [](File& file) { WriteMesh(file, 10, 1); });
    EXPECT_EQ(Load<GFXMesh>("new"), nullptr);
    // The second subset is cut short: the first stays.
    WriteFile(GFXMesh::kResourceType, "cut", GFXMesh::kVersion, [](File& file) {
        WriteMesh(file, GFXMesh::kVersion, 2);
        // The file ends with the second subset's box, two vectors of 12 bytes, so taking off 20
        // bytes cuts into that box. The geometry before it is whole, yet the subset must still be
        // dropped.
        file.SetDataSize(file.GetDataSize() - 20);
    });
    GFXMesh* mesh = Load<GFXMesh>("cut");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 1u);
    mesh->Release();
    // A subset table larger than the file is refused before anything is allocated for it.
    WriteFile(GFXMesh::kResourceType, "forged", GFXMesh::kVersion, [](File& file) {
        // The fields follow the order of WriteMesh, then claim 268,435,456 subsets with no data
        // behind them. The mesh itself still loads, only without subsets.
        file << uint32(0) << Vector3() << 1.0f << Vector3() << Vector3() << uint32(0x10000000);
    });
    mesh = Load<GFXMesh>("forged");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);
    mesh->Release();
}

TEST_F(GFXMeshResourceTest, SavesAndLoadsBackTheSame)
{
    GFXSkeleton* skeleton = Make<GFXSkeleton>("rig");
    ASSERT_TRUE(skeleton->AddJoint("hip", "", Vector3(0, 1, 0), Quaternion(), Quaternion()));
    ASSERT_TRUE(skeleton->Save(String()));
    GFXMesh* mesh = Make<GFXMesh>("saved");
    GFXMeshSubset* subset = mesh->AddSubset();
    // The box has to be built before AddLOD below, which takes the index buffer it creates.
    GFXMeshGenerator::GetInstance().CreateBox(subset, Vector3(1, 2, 3), Vector3(0, 1, 0));
    subset->AddJointInfo(Key("hip"));
    subset->AddLOD(subset->GetIndexBuffer(), 0.5f);
    mesh->SetSkeleton(skeleton);
    ASSERT_TRUE(mesh->Save(String()));
    GFXMesh* loaded = Load<GFXMesh>("saved");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSubsetCount(), 1u);
    const GFXMeshSubset* back = loaded->GetSubset(0);
    EXPECT_EQ(back->GetFlags(), subset->GetFlags());
    EXPECT_EQ(ReadIndices(back->GetIndexBuffer()), ReadIndices(subset->GetIndexBuffer()));
    // The LOD was given the subset's own index buffer, so both must read back with the same
    // indices.
    EXPECT_EQ(ReadIndices(back->GetLODs()[0].pIndexBuffer), ReadIndices(subset->GetIndexBuffer()));
    ASSERT_EQ(back->GetVertexBuffer()->GetVertexCount(), 24u);
    for (uint32 v = 0; v < 24; ++v)
        EXPECT_EQ(PositionOf(back->GetVertexBuffer(), v), PositionOf(subset->GetVertexBuffer(), v));
    // Centre plus half the size: (0, 1, 0) + (0.5, 1, 1.5) = (0.5, 2, 1.5).
    EXPECT_EQ(back->GetBoundingBox().oMax, Vector3(0.5f, 2, 1.5f));
    ASSERT_NE(loaded->GetSkeleton(), nullptr);
    EXPECT_EQ(loaded->GetSkeleton()->GetName(), String("rig"));
    EXPECT_EQ(back->GetJointInfos()[0].iJointIndex, 0u);
    loaded->Release();
    mesh->Release();
    skeleton->Release();
}

TEST_F(GFXMeshResourceTest, MissingSkeletonLeavesTheMeshUnskinned)
{
    LogRecorder log;
    // The file names a skeleton that does not exist. The mesh must still load, with the flag bit
    // from the file cleared so that it agrees with the null skeleton, and with exactly one
    // message.
    WriteFile(GFXMesh::kResourceType, "orphan", GFXMesh::kVersion, [](File& file) { WriteMesh(file, GFXMesh::kVersion, 1, "nowhere"); });
    GFXMesh* mesh = Load<GFXMesh>("orphan");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 1u);
    EXPECT_EQ(mesh->GetSkeleton(), nullptr);
    EXPECT_FALSE(mesh->GetFlags() & GFXMesh::kFlagSkeleton);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load skeleton"), 1u);
    mesh->Release();
}

TEST_F(GFXMeshResourceTest, ManyJointsWarnOfSkinningOnTheCPU)
{
    GFXSkeleton* skeleton = Make<GFXSkeleton>("rig");
    // These are the two sides of the limit: 18 joints are accepted quietly and 19 bring one
    // warning. The skeleton has no joints of its own, so the number reported is the size of the
    // subset's joint table.
    for (uint32 joints : {18u, 19u})
    {
        LogRecorder log;
        GFXMesh* mesh = Make<GFXMesh>("skinned");
        GFXMeshSubset* subset = mesh->AddSubset();
        for (uint32 j = 0; j < joints; ++j)
            subset->AddJointInfo(j + 1);
        mesh->SetSkeleton(skeleton);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Detected 19 skeleton joints for subset 0 of mesh 'skinned'"), joints == 19 ? 1u : 0u);
        mesh->Release();
    }
    skeleton->Release();
}

TEST_F(GFXMeshResourceTest, RebindingForgetsJointsTheNewSkeletonLacks)
{
    GFXSkeleton* full = Make<GFXSkeleton>("full");
    GFXSkeleton* partial = Make<GFXSkeleton>("partial");
    // The joint "tail" is left out of both skeletons, so its entry must stay unbound in each case.
    for (const char* name : {"arm", "hip", "leg"})
        ASSERT_TRUE(full->AddJoint(name, "", Vector3(), Quaternion(), Quaternion()));
    ASSERT_TRUE(partial->AddJoint("leg", "", Vector3(), Quaternion(), Quaternion()));
    GFXMesh* mesh = Make<GFXMesh>("rebound");
    GFXMeshSubset* subset = mesh->AddSubset();
    const char* const names[] = {"arm", "hip", "leg", "tail"};
    for (const char* name : names)
        subset->AddJointInfo(Key(name));
    struct Case
    {
        GFXSkeleton* pSkeleton;
        // Per joint info, as named above; 255 is none.
        uint32 aIndices[4];
    };
    // Going from full to partial shows that old indices are cleared and not kept, and going back
    // shows that the keys survive to be bound again. The full skeleton's indices are looked up, so
    // the test does not depend on how it orders its joints.
    Case cases[] = {{full, {full->GetJointIndex(Key("arm")), full->GetJointIndex(Key("hip")), full->GetJointIndex(Key("leg")), 255}},
                    {partial, {255, 255, 0, 255}},
                    {full, {full->GetJointIndex(Key("arm")), full->GetJointIndex(Key("hip")), full->GetJointIndex(Key("leg")), 255}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pSkeleton->GetName().GetBuffer());
        mesh->SetSkeleton(test.pSkeleton);
        for (uint32 i = 0; i < 4; ++i)
            EXPECT_EQ(subset->GetJointInfos()[i].iJointIndex, test.aIndices[i]) << names[i];
    }
    mesh->Release();
    partial->Release();
    full->Release();
}

// A file's weighted vertices name joint table entries; the entry names a skeleton joint by key. Binding
// reaches every entry a vertex's byte can name (a table of 256 or more entries included), and a weighted
// entry that names no joint of the skeleton is told, with the mesh, subset and joint.
TEST_F(GFXMeshResourceTest, BindingReachesEveryWeightedJointAndTellsOfThoseTheSkeletonLacks)
{
    // The skeleton has only "hip" and "arm"; "tail" and the "none" names used below are joints it
    // lacks.
    GFXSkeleton* skeleton = Make<GFXSkeleton>("rig");
    ASSERT_TRUE(skeleton->AddJoint("hip", "", Vector3(), Quaternion(), Quaternion()));
    ASSERT_TRUE(skeleton->AddJoint("arm", "hip", Vector3(), Quaternion(), Quaternion()));
    ASSERT_TRUE(skeleton->Save(String()));
    // The size of the joint table, the entry that one vertex is weighted to, and whether that
    // entry names a joint of the skeleton.
    struct Case
    {
        uint32 iEntries;
        uint8 iJoint;
        bool bNamed;
    };
    // A vertex stores its entry in a byte, so 255 is the last one it can name: with 300 entries,
    // 256 to 299 are out of reach. Entry 255 is a position in the table here, not the joint index
    // 255 that stands for none.
    const Case cases[] = {{200, 199, true}, {255, 254, true}, {256, 255, true}, {300, 255, true},
                          {2, 1, false},    {201, 200, false}, {256, 255, false}};
    LogRecorder log;
    for (const Case& test : cases)
    {
        // The suffix keeps the two cases with 256 entries and joint 255 from sharing one resource
        // name.
        const std::string name = "weighted" + std::to_string(test.iEntries) + "_" + std::to_string(test.iJoint) + (test.bNamed ? "" : "_lacking");
        SCOPED_TRACE(name);
        LogRecorder::Clear();
        {
            GFXMesh* mesh = Make<GFXMesh>(name.c_str());
            GFXMeshSubset* subset = mesh->AddSubset();
            GFXVertexBuffer* vertices = MakeVertices(std::vector<MeshVertex>(3), 2);
            ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0));
            for (uint32 v = 0; v < 3; ++v)
            {
                // All the weight is on the first slot. Vertex 0 names the entry under test and the
                // other two name entry 0, so at most one weighted entry can lack its joint.
                const uint8 weights[4] = {255, 0, 0, 0};
                const uint8 joints[4] = {uint8(v ? 0 : test.iJoint), 0, 0, 0};
                std::memcpy(vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kWeights), weights, 4);
                std::memcpy(vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kIndices), joints, 4);
            }
            vertices->Unlock();
            subset->SetVertexBuffer(vertices);
            vertices->Release();
            // Entry 0 is always "hip" and the tested entry is "arm" or "tail". The remaining
            // entries name joints the skeleton lacks, but no vertex is weighted to them, so they
            // must not be reported.
            for (uint32 j = 0; j < test.iEntries; ++j)
                subset->AddJointInfo(j == 0 ? Key("hip") : j == test.iJoint ? Key(test.bNamed ? "arm" : "tail") : Key(("none" + std::to_string(j)).c_str()));
            mesh->SetSkeleton(skeleton);
            ASSERT_TRUE(mesh->Save(String()));
            mesh->Release();
        }
        // Drops whatever binding and saving the source mesh logged, so the counts below cover the
        // load alone.
        LogRecorder::Clear();
        GFXMesh* loaded = Load<GFXMesh>(name.c_str());
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetSubsetCount(), 1u);
        const auto& infos = loaded->GetSubset(0)->GetJointInfos();
        ASSERT_EQ(infos.GetCount(), test.iEntries);
        EXPECT_EQ(infos[0].iJointIndex, skeleton->GetJointIndex(Key("hip")));
        EXPECT_EQ(infos[test.iJoint].iJointIndex, test.bNamed ? skeleton->GetJointIndex(Key("arm")) : GFXMeshSubset::kNoJoint);
        // The report counts weighted entries, not unbound ones, so it says 1 however large the
        // table is.
        const std::string line = "Mesh '" + name + "' subset 0 weights vertices to 1 joints its skeleton 'rig' lacks (first joint " +
                                 std::to_string(test.iJoint) + ")";
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), test.bNamed ? 0u : 1u);
        // The shorter prefix also catches a report with another count, subset or joint, so a
        // lacking joint gives exactly one such line and a bound one gives none.
        EXPECT_EQ(LogRecorder::CountBeginningWith("Mesh '"), test.bNamed ? 0u : 1u);
        loaded->Release();
    }
    skeleton->Release();
}

TEST_F(GFXMeshResourceTest, SphereRadiusHasAFloor)
{
    GFXMesh* mesh = Make<GFXMesh>("tiny");
    GFXMeshSubset* subset = mesh->AddSubset();
    // The only vertex lies 0.005 from the origin, as 3, 4 and 5 make a right triangle, so the
    // computed radius falls below the floor of 0.01.
    GFXVertexBuffer* vertices = MakeVertices({{{0.003f, 0.004f, 0}, {}, {}}});
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    mesh->UpdateBoundingVolumes();
    EXPECT_EQ(mesh->GetSphereRadius(), 0.01f);
    mesh->Release();
}

TEST_F(GFXMeshResourceTest, BoxFacesPointInward)
{
    GFXMesh* mesh = Make<GFXMesh>("faces");
    ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBoxFaces(mesh, Vector3(2, 2, 2)));
    ASSERT_EQ(mesh->GetSubsetCount(), 6u);
    // Indexed by subset, so the order in which the generator adds the faces is part of what is
    // checked.
    const Vector3 normals[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (uint32 s = 0; s < 6; ++s)
    {
        const GFXMeshSubset* subset = mesh->GetSubset(s);
        ASSERT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 4u);
        EXPECT_EQ(subset->GetIndexBuffer()->GetIndexCount(), 6u);
        for (uint32 v = 0; v < 4; ++v)
        {
            // A box of size 2 about the origin has its corners at plus or minus 1 on each axis, so
            // each is the square root of 3 away.
            EXPECT_FLOAT_EQ(PositionOf(subset->GetVertexBuffer(), v).GetLength(), std::sqrt(3.0f));
            EXPECT_EQ(NormalOf(subset->GetVertexBuffer(), v), normals[s]) << s;
        }
    }
    mesh->Release();
}

TEST_F(GFXMeshResourceTest, UnitBoxFacesPointOutward)
{
    GFXMeshSubset subset;
    ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(&subset, Vector3(1, 1, 1), Vector3()));
    // Six faces with four vertices each: corners are not shared between faces, because each face
    // needs its own normal. Two triangles per face give the 36 indices.
    ASSERT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 24u);
    EXPECT_EQ(subset.GetIndexBuffer()->GetIndexCount(), 36u);
    // Counts the vertices whose normal is exactly +y. One face of the box points that way, so the
    // total has to be its four corners.
    uint32 top = 0;
    for (uint32 v = 0; v < 24; ++v)
    {
        const Vector3 p = PositionOf(subset.GetVertexBuffer(), v);
        const Vector3 n = NormalOf(subset.GetVertexBuffer(), v);
        // Each face's normal points away from the centre, along the axis the face sits on.
        EXPECT_FLOAT_EQ(Dot(p, n.GetNormalized()), 0.5f);
        top += n == Vector3(0, 1, 0);
    }
    EXPECT_EQ(top, 4u);
}
}
}
