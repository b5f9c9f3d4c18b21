#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshObjReader.h"
#include "Tools/Mesh/MeshSkinning.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;
using EngineCore::Testing::Key;
using EngineCore::Testing::LogRecorder;

// A strip two quads tall: the bottom row on the hip, the middle shared, the top on the spine.
constexpr const char* kStrip = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nv 1 2 0\n"
                               "vt 0 0\nvt 1 1\n"
                               "vw 1 hip 1\nvw 2 hip 2\nvw 3 hip 1 spine 3\nvw -3 hip 0.5 spine 1.5\nvw 5 spine 1\nvw 6 spine 4\n"
                               "f 1/1 2/1 3/2 4/2\nf 4/2 3/2 6/1 5/1\n";

// What a vertex of the read mesh holds, found by its position: its weights and the keys of the joints
// they go to, through the subset's joint list.
struct Expected
{
    Vector3 oPosition;
    std::array<uint8, 4> aWeights;
    std::array<const char*, 4> aJoints;
};

class MeshSkinningTest : public EngineCore::Testing::MeshResourceTest
{
protected:
    // Writes `obj` (with a skeleton of hip at the origin and spine one unit up) as "Meshes/skin" after
    // `build` has shaped it, and reads it back through the engine's own reader.
    GFXMesh* WriteAndRead(const std::string& obj, const std::function<bool(MeshDocument&)>& build, bool& written)
    {
        {
            MeshDocument document;
            std::string error;
            EXPECT_TRUE(MeshObjReader::Read(obj, document.GetMesh(), error)) << error;
            GFXSkeleton& skeleton = document.UseSkeleton("rig");
            EXPECT_TRUE(skeleton.AddJoint("hip", "", Vector3(0, 0, 0), Quaternion(), Quaternion()));
            EXPECT_TRUE(skeleton.AddJoint("spine", "hip", Vector3(0, 1, 0), Quaternion(), Quaternion()));
            written = build(document) && document.Save(oFolder.Path() + "/Resources/Meshes/skin.msh", oFolder.Path() + "/Resources/Skeletons/rig.ske");
        }
        return written ? Load<GFXMesh>("skin") : nullptr;
    }

    static void ExpectVertices(const GFXMeshSubset& subset, const std::vector<Expected>& expected)
    {
        const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
        {
            const Vector3 position = *vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition);
            SCOPED_TRACE("vertex at " + std::to_string(position.x) + " " + std::to_string(position.y));
            const uint8* weights = vertices->GetComponent<uint8>(v, GFXVertexBuffer::kWeights);
            const uint8* joints = vertices->GetComponent<uint8>(v, GFXVertexBuffer::kIndices);
            const Expected* row = nullptr;
            for (const Expected& e : expected)
                row = (e.oPosition - position).GetLength() < 0.001f ? &e : row;
            ASSERT_NE(row, nullptr);
            for (uint32 i = 0; i < 4; ++i)
            {
                EXPECT_EQ(weights[i], row->aWeights[i]) << "slot " << i;
                // An empty slot's joint is 0, as the engine's own limiter leaves it.
                if (!row->aWeights[i])
                {
                    EXPECT_EQ(joints[i], 0u) << "slot " << i;
                    continue;
                }
                ASSERT_LT(joints[i], subset.GetJointInfos().GetCount());
                EXPECT_EQ(subset.GetJointInfos()[joints[i]].iKey, Key(row->aJoints[i])) << "slot " << i;
            }
        }
    }
};

// Every weighted layout the engine reads: what was written comes back through the engine's reader with
// its weights, its joints (the subset's joint list in order of first use, bound to the skeleton), the
// components the layout keeps and white for the colours it adds.
TEST_F(MeshSkinningTest, WritesEveryWeightedFormat)
{
    struct Row
    {
        uint8 iAsked;
        uint8 iFormat;
    };
    for (const Row& row : {Row{0, 2}, Row{2, 2}, Row{10, 10}, Row{12, 12}, Row{13, 13}, Row{14, 14}})
    {
        SCOPED_TRACE("format " + std::to_string(row.iAsked));
        bool written = false;
        std::string error;
        GFXMesh* mesh = WriteAndRead(kStrip, [&](MeshDocument& document) { return document.Skin(0, row.iAsked, error); }, written);
        ASSERT_TRUE(written) << error;
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetSkeleton(), nullptr);
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        const GFXMeshSubset& subset = *mesh->GetSubset(0);
        const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
        EXPECT_EQ(vertices->GetFormat(), row.iFormat);
        EXPECT_EQ(vertices->GetVertexCount(), 6u);
        EXPECT_EQ(vertices->GetSkinningInfluenceCount(), 2u);
        EXPECT_TRUE(subset.GetFlags() & GFXMeshSubset::kFlagSkinned);
        ASSERT_EQ(subset.GetJointInfos().GetCount(), 2u);
        EXPECT_EQ(subset.GetJointInfos()[0].iKey, Key("hip"));
        EXPECT_EQ(subset.GetJointInfos()[1].iKey, Key("spine"));
        for (const GFXMeshSubset::GFXJointInfo& info : subset.GetJointInfos())
            EXPECT_EQ(info.iJointIndex, mesh->GetSkeleton()->GetJointIndex(info.iKey));
        // The middle row leans a quarter on the hip, the largest weight first.
        ExpectVertices(subset, {{{0, 0, 0}, {255}, {"hip"}},
                                {{1, 0, 0}, {255}, {"hip"}},
                                {{0, 1, 0}, {191, 64}, {"spine", "hip"}},
                                {{1, 1, 0}, {191, 64}, {"spine", "hip"}},
                                {{0, 2, 0}, {255}, {"spine"}},
                                {{1, 2, 0}, {255}, {"spine"}}});
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
        {
            EXPECT_EQ(*vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal), Vector3(0, 0, 1));
            const Vector2 uv = *vertices->GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
            EXPECT_EQ(uv.x, vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition)->y == 1.0f ? 1.0f : 0.0f);
            // Colours the OBJ never gave are opaque white.
            if (vertices->HasComponent(GFXVertexBuffer::kColor))
            {
                EXPECT_EQ(*vertices->GetComponent<uint32>(v, GFXVertexBuffer::kColor), 0xFFFFFFFFu);
            }
        }
        mesh->Release();
    }
}

// The rule by position: each vertex to its nearest joints, by the inverse square of the distance, or
// to the nearest alone; a vertex on a joint takes that joint alone.
TEST_F(MeshSkinningTest, BindsVerticesToTheirNearestJoints)
{
    const std::string obj = "v 0 0 0\nv 0 0.33333334 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 2 4 3\n";
    struct Row
    {
        uint32 iCount;
        std::vector<Expected> aExpected;
    };
    const Row rows[] = {
        {1, {{{0, 0, 0}, {255}, {"hip"}}, {{0, 0.33333334f, 0}, {255}, {"hip"}}, {{1, 0, 0}, {255}, {"hip"}}, {{0, 1, 0}, {255}, {"spine"}}}},
        // Distances 1/3 and 2/3 give 9 and 2.25, so 0.8 and 0.2; (1, 0, 0) lies 1 and the root of 2 away.
        {2,
         {{{0, 0, 0}, {255}, {"hip"}},
          {{0, 0.33333334f, 0}, {204, 51}, {"hip", "spine"}},
          {{1, 0, 0}, {170, 85}, {"hip", "spine"}},
          {{0, 1, 0}, {255}, {"spine"}}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("count " + std::to_string(row.iCount));
        bool written = false;
        std::string error;
        GFXMesh* mesh = WriteAndRead(obj, [&](MeshDocument& document) { return document.Skin(row.iCount, 0, error); }, written);
        ASSERT_TRUE(written) << error;
        ASSERT_NE(mesh, nullptr);
        const GFXMeshSubset& subset = *mesh->GetSubset(0);
        EXPECT_EQ(subset.GetVertexBuffer()->GetFormat(), 2u);
        EXPECT_EQ(subset.GetJointInfos().GetCount(), 2u);
        ExpectVertices(subset, row.aExpected);
        mesh->Release();
    }
}

// Weights are written largest first with the joints of empty slots zeroed, whatever order the line gives:
// the fixed-function path stops at the first empty slot, so a weight that rounds to nothing standing
// first would pin the vertex to the origin.
TEST_F(MeshSkinningTest, WritesTheLargestWeightFirst)
{
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
                            "vw 1 hip 0.001 spine 1\nvw 2 hip 1 spine 3\nvw 3 hip 0 spine 2 hip2 1\nf 1 2 3\n";
    bool written = false;
    std::string error;
    GFXMesh* mesh = WriteAndRead(obj, [&](MeshDocument& document) {
        return document.GetSkeleton()->AddJoint("hip2", "hip", Vector3(1, 0, 0), Quaternion(), Quaternion()) && document.Skin(0, 0, error);
    }, written);
    ASSERT_TRUE(written) << error;
    ASSERT_NE(mesh, nullptr);
    ExpectVertices(*mesh->GetSubset(0), {{{0, 0, 0}, {255}, {"spine"}},
                                         {{1, 0, 0}, {191, 64}, {"spine", "hip"}},
                                         {{1, 1, 0}, {170, 85}, {"spine", "hip2"}}});
    mesh->Release();
}

// Joints are refused with their reason as they are added, and a skeleton whose joint names a parent
// it lacks (which the engine would take for a root) is not written.
TEST_F(MeshSkinningTest, RefusesJointsItCannotWrite)
{
    struct Row
    {
        const char* sName;
        const char* sParent;
        const char* sError;
    };
    MeshDocument document;
    std::string error;
    EXPECT_FALSE(document.AddJoint("hip", "", Vector3(), error));
    EXPECT_NE(error.find("--skeleton first"), std::string::npos) << error;
    document.UseSkeleton("rig");
    ASSERT_TRUE(document.AddJoint("hip", "", Vector3(), error)) << error;
    for (const Row& row : {Row{"", "hip", "needs a name"}, Row{"knee", "knee", "its own parent"}, Row{"hip", "", "a joint 'hip' already"}})
    {
        SCOPED_TRACE(row.sError);
        error.clear();
        EXPECT_FALSE(document.AddJoint(row.sName, row.sParent, Vector3(), error));
        EXPECT_NE(error.find(row.sError), std::string::npos) << error;
    }
    ASSERT_TRUE(document.AddJoint("knee", "thigh", Vector3(), error)) << error;
    ASSERT_TRUE(MeshObjReader::Read("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", document.GetMesh(), error)) << error;
    const std::string mesh = oFolder.Path() + "/Resources/Meshes/legs.msh", skeleton = oFolder.Path() + "/legs.ske";
    EXPECT_FALSE(document.Save(mesh, skeleton));
    // The parent may come after its child.
    ASSERT_TRUE(document.AddJoint("thigh", "hip", Vector3(), error)) << error;
    EXPECT_TRUE(document.Save(mesh, skeleton));
    CoreServices::SetResourceFactory(&oFactory);
}

// Without a path of its own the skeleton goes to the game's skeleton folder, beside the meshes folder
// the mesh is written to, where the engine finds it by the name the mesh gives.
TEST_F(MeshSkinningTest, WritesTheSkeletonToTheGamesSkeletonFolder)
{
    {
        MeshDocument document;
        std::string error;
        ASSERT_TRUE(MeshObjReader::Read("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", document.GetMesh(), error)) << error;
        document.UseSkeleton("rig");
        ASSERT_TRUE(document.AddJoint("hip", "", Vector3(), error)) << error;
        EXPECT_FALSE(document.Save(oFolder.Path() + "/loose.msh", ""));
        ASSERT_TRUE(document.Save(oFolder.Path() + "/Resources/Meshes/body.msh", ""));
    }
    CoreServices::SetResourceFactory(&oFactory);
    EXPECT_TRUE(std::filesystem::exists(oFolder.Path() + "/Resources/Skeletons/rig.ske"));
    GFXMesh* mesh = Load<GFXMesh>("body");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetSkeleton(), nullptr);
    EXPECT_EQ(mesh->GetSkeleton()->GetJointCount(), 1u);
    mesh->Release();
}

// Weights that cannot be written are refused before anything is: each with the reason.
TEST_F(MeshSkinningTest, RefusesWeightsItCannotWrite)
{
    struct Row
    {
        const char* sName;
        std::string sObj;
        const char* sReadError;
    };
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    const Row rows[] = {
        {"no weights", quad + "f 1 2 3\n", nullptr},
        {"some corners unweighted", quad + "vw 1 hip 1\nf 1 2 3\n", "mixes vertices"},
        {"a vertex past the list", quad + "vw 4 hip 1\nf 1 2 3\n", "line 4: vertex index 4 is not one of the 3"},
        {"five joints", quad + "vw 1 a 1 b 1 c 1 d 1 e 1\nf 1 2 3\n", "line 4: more than 4 joints"},
        {"a joint without weight", quad + "vw 1 hip\nf 1 2 3\n", "line 4: joint 'hip' has no weight"},
        {"no joint", quad + "vw 1\nf 1 2 3\n", "line 4: expected vw INDEX"},
        {"weights summing to nothing", quad + "vw 1 hip 0\nvw 2 hip 1\nvw 3 hip 1\nf 1 2 3\n", "vertex 0's weights"},
        {"a negative weight", quad + "vw 1 hip -1 spine 2\nvw 2 hip 1\nvw 3 hip 1\nf 1 2 3\n", "line 4: joint 'hip' has no weight of 0 or more"},
        {"a weight that is no number", quad + "vw 1 hip nan\nf 1 2 3\n", "line 4: joint 'hip' has no weight"},
        {"one joint twice", quad + "vw 1 hip 1 hip 2\nf 1 2 3\n", "line 4: joint 'hip' twice"},
        {"a second line for one vertex", quad + "vw 1 hip 1\nvw -3 spine 1\nf 1 2 3\n", "line 5: vertex -3 has weights already"},
        {"a face past the vertices", quad + "f 1 2 9\n", "line 4: vertex index 9 is not one of the 3"},
        {"a face's coordinate past the list", quad + "f 1/1 2 3\n", "line 4: texture coordinate index 1 is not one of the 0"},
        {"a face of two corners", quad + "f 1 2\n", "line 4: a face needs three corners"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.sName);
        MeshDocument document;
        std::string error;
        EXPECT_EQ(MeshObjReader::Read(row.sObj, document.GetMesh(), error), row.sReadError == nullptr);
        if (row.sReadError)
        {
            EXPECT_NE(error.find(row.sReadError), std::string::npos) << error;
        }
    }
}

// A weighted mesh names its joints in a skeleton: without one, or with one lacking a joint, nothing is
// written; the rule by position needs a skeleton, and only weighted layouts are asked for.
TEST_F(MeshSkinningTest, RefusesWeightsWithoutTheirJoints)
{
    const std::string path = oFolder.Path() + "/Resources/Meshes/bad.msh";
    const std::string weighted = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvw 1 hip 1\nvw 2 hip 1\nvw 3 knee 1\nf 1 2 3\n";
    std::string error;
    {
        MeshDocument document;
        ASSERT_TRUE(MeshObjReader::Read(weighted, document.GetMesh(), error)) << error;
        EXPECT_FALSE(document.Skin(1, 0, error));
        EXPECT_FALSE(document.Save(path, ""));
        document.UseSkeleton("rig").AddJoint("hip", "", Vector3(), Quaternion(), Quaternion());
        EXPECT_FALSE(document.Save(path, oFolder.Path() + "/rig.ske"));
        for (uint8 format : {1, 3, 9, 15})
            EXPECT_FALSE(document.Skin(0, format, error)) << int(format);
        document.GetSkeleton()->AddJoint("knee", "hip", Vector3(0, 1, 0), Quaternion(), Quaternion());
        EXPECT_TRUE(document.Save(path, oFolder.Path() + "/rig.ske"));
    }
    CoreServices::SetResourceFactory(&oFactory);
}

// The joint numbers of a file's weighted vertices index its subset's joint list: the reader refuses a
// subset whose vertex names a joint past that list (at its length, and far past it), with its lines.
TEST_F(MeshSkinningTest, TheReaderRefusesAVertexNamingAJointPastItsSubsetsList)
{
    LogRecorder log;
    for (const uint8 joint : {uint8(1), uint8(2), uint8(200), uint8(255)})
    {
        SCOPED_TRACE(int(joint));
        LogRecorder::Clear();
        const std::string name = "patched" + std::to_string(joint);
        {
            MeshDocument document;
            std::string error;
            ASSERT_TRUE(MeshObjReader::Read(kStrip, document.GetMesh(), error)) << error;
            GFXSkeleton& skeleton = document.UseSkeleton("rig");
            ASSERT_TRUE(skeleton.AddJoint("hip", "", Vector3(0, 0, 0), Quaternion(), Quaternion()));
            ASSERT_TRUE(skeleton.AddJoint("spine", "hip", Vector3(0, 1, 0), Quaternion(), Quaternion()));
            ASSERT_TRUE(document.Skin(0, 2, error)) << error;
            // The writer writes what its subset holds: the first vertex's heaviest joint, patched.
            GFXVertexBuffer* vertices = document.GetMesh().GetSubset(0)->GetVertexBuffer();
            ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, 0));
            vertices->GetLockedComponent<uint8>(0, GFXVertexBuffer::kIndices)[0] = joint;
            vertices->Unlock();
            ASSERT_TRUE(document.Save(oFolder.Path() + "/Resources/Meshes/" + name + ".msh", oFolder.Path() + "/Resources/Skeletons/rig.ske"));
        }
        GFXMesh* mesh = Load<GFXMesh>(name.c_str());
        ASSERT_NE(mesh, nullptr);
        const bool inside = joint < 2;
        EXPECT_EQ(mesh->GetSubsetCount(), inside ? 1u : 0u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Subset vertex 0 refers to joint " + std::to_string(joint) + " of 2"), inside ? 0u : 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Refused a subset of"), inside ? 0u : 1u);
        mesh->Release();
    }
}

// A subset names at most 255 joints: the joint numbers are bytes and 255 means none.
TEST_F(MeshSkinningTest, NamesAtMost255JointsASubset)
{
    for (uint32 joints : {255u, 256u})
    {
        GFXMeshSubset subset;
        GFXVertexBuffer* vertices = EngineCore::Testing::MakeVertices(std::vector<EngineCore::Testing::MeshVertex>(joints));
        subset.SetVertexBuffer(vertices);
        vertices->Release();
        std::vector<MeshSkinning::VertexWeights> weights(joints);
        for (uint32 v = 0; v < joints; ++v)
            weights[v] = {{v + 1}, {1.0f}, 1};
        std::string error;
        EXPECT_EQ(MeshSkinning::SetWeights(subset, weights, error), joints == 255) << joints;
        EXPECT_EQ(subset.GetJointInfos().GetCount(), joints == 255 ? 255u : 0u);
        EXPECT_EQ(subset.GetVertexBuffer()->GetFormat(), joints == 255 ? 2u : 1u);
        // Once weighted, a subset keeps its weights.
        EXPECT_FALSE(joints == 255 && MeshSkinning::SetWeights(subset, weights, error));
    }
}
}
}
