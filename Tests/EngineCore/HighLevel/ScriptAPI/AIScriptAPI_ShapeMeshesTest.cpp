/*
 * Exercises the mesh side of the shape script package: vertex colour buffers, mesh names and
 * counts, giving meshes to shapes, and the retired additive colour setters. Calls go in as script
 * calls or native callbacks, and the tests then read the mesh instance directly to see what was
 * really stored. Colour work has a fixed order: create the buffer, lock it, set or get colours,
 * unlock. The rows of a call table share one shape, so each row depends on those before it, and
 * the callback handed to ExpectSequence restores the shape for a fresh start.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"

#include "Tests/Support/ShapePackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// Vertex colours, the mesh's sizes and names, and meshes given to shapes.
class AIScriptAPI_ShapeMeshesTest : public ShapePackageTest
{
protected:
    AIScriptAPI_ShapeMeshesTest() : ShapePackageTest(AIScriptAPI_Shape::GetInstance()) {}

    // Gives pointers the words that expected results use. The fixture's own mesh is "slab",
    // another non-null pointer is "mesh" and null is "nil", so a row can expect a newly made mesh
    // whose address cannot be known beforehand.
    std::string NameOf(const void* target) const override
    {
        return target == pMesh ? "slab" : (target ? "mesh" : "nil");
    }

    // Reads the stored bytes of subset 0 without going through the package, so it works whether or
    // not the buffer is locked. The colour buffer must exist, because the pointer to it is used
    // unchecked.
    const uint8* Color(uint32 vertex) const
    {
        return Instance()->GetSubsetVertexColorBuffer(0)->GetComponent<uint8>(vertex, GFXVertexBuffer::kColor);
    }
};

TEST_F(AIScriptAPI_ShapeMeshesTest, VertexColorsAreReachedThroughTheirLockOnly)
{
    const QelX::AIVariable h = oShape;
    // Subset 0 has 4 vertices and subset 1 has 5. Creating with subset -1 acts on subset 0, whose
    // count goes from 0 to 4. New colours start as zeros, and 0.5 is stored as 0. The first lock
    // must fail because no buffer exists yet, which is why a repeat of the table needs the reset.
    ExpectSequence(
        {
            {"lockMeshSubsetVertexColorBuffer", {h, Number(0), Number(1)}, {"false"}},
            {"getMeshSubsetVertexColorCount", {h, Number(0)}, {"0"}},
            {"createMeshSubsetVertexColorBuffer", {h, Number(2)}, {"false"}},
            {"createMeshSubsetVertexColorBuffer", {h, Number(-1)}, {"true"}},
            {"getMeshSubsetVertexColorCount", {h, Number(0)}, {"4"}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(0)}, {"nil", "nil", "nil", "nil"}},
            {"setMeshSubsetVertexColor", {h, Number(0), Number(1), Number(9), Number(9), Number(9), Number(9)}, {}},
            {"lockMeshSubsetVertexColorBuffer", {h, Number(0), Number(1)}, {"true"}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(1)}, {"0", "0", "0", "0"}},
            {"unlockMeshSubsetVertexColorBuffer", {h, Number(0)}, {}},
            {"lockMeshSubsetVertexColorBuffer", {h, Number(0), Number(2)}, {"true"}},
            {"setMeshSubsetVertexColor", {h, Number(0), Number(2), Number(255), Number(128), Number(0), Number(255)}, {}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(2)}, {"255", "128", "0", "255"}},
            {"setMeshSubsetVertexColor", {h, Number(0), Number(3), Number(0.5f), Number(1), Number(2), Number(3)}, {}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(3)}, {"0", "1", "2", "3"}},
            // The vertex count is the first index past the end.
            {"setMeshSubsetVertexColor", {h, Number(0), Number(4), Number(1), Number(1), Number(1), Number(1)}, {}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(4)}, {"nil", "nil", "nil", "nil"}},
            {"getMeshSubsetVertexColor", {h, Number(1), Number(0)}, {"nil", "nil", "nil", "nil"}},
            {"unlockMeshSubsetVertexColorBuffer", {h, Number(0)}, {}},
            {"getMeshSubsetVertexColor", {h, Number(0), Number(2)}, {"nil", "nil", "nil", "nil"}},
            {"isMeshSubsetVertexColorBufferDynamic", {h, Number(0)}, {"false"}},
            {"setMeshSubsetVertexColorBufferDynamic", {h, Number(0), Boolean(true)}, {}},
            {"isMeshSubsetVertexColorBufferDynamic", {h, Number(0)}, {"true"}},
            {"computeMeshSubsetVertexColors", {h, Number(0)}, {"false"}},
            {"createMeshSubsetVertexColorBuffer", {h, Number(1)}, {"true"}},
            {"getMeshSubsetVertexColorCount", {h, Number(1)}, {"5"}},
            {"destroyMeshSubsetVertexColorBuffer", {h, Number(1)}, {}},
            {"getMeshSubsetVertexColorCount", {h, Number(1)}, {"0"}},
        },
        [this] { ResetShape(); });
    // The written bytes outlive the unlock. Vertex 2 keeps 255, 128, 0, 255, while vertex 1 is
    // still 0 because its only write came before the first successful lock.
    EXPECT_EQ(Color(2)[0], 255);
    EXPECT_EQ(Color(2)[1], 128);
    EXPECT_EQ(Color(2)[3], 255);
    EXPECT_EQ(Color(1)[0], 0);
    // The last rows created and then destroyed subset 1's buffer, so the instance holds none for
    // it, and subset 0's buffer is not affected.
    EXPECT_EQ(Instance()->GetSubsetVertexColorBuffer(1), nullptr);
    EXPECT_EQ(Instance()->GetSubsetVertexColorBuffer(0)->GetDynamicKind(), GFXBufferData::kDynamicDevice);
}

// What the instance merged from the mesh's vertices and the old colours is made again once new
// colours are sent; a read lock sends nothing.
TEST_F(AIScriptAPI_ShapeMeshesTest, ColorsSentAtUnlockReachWhatTheShapeDraws)
{
    ASSERT_EQ(RunLua("shape.createMeshSubsetVertexColorBuffer ( hShape, 0 )"), std::vector<std::string>{"true"});
    // This request comes before the merged buffer is looked at, because
    // GetCombinedSubsetVertexBuffer only reports a merge that exists and does not make one.
    ASSERT_NE(Instance()->GetSubsetVertexBuffer(0), nullptr);
    const GFXVertexBuffer* merged = Instance()->GetCombinedSubsetVertexBuffer(0);
    ASSERT_NE(merged, nullptr);
    RunLua("shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeRead )");
    RunLua("shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )");
    // The same address as before shows that unlocking after a read left the merge in place.
    EXPECT_EQ(Instance()->GetCombinedSubsetVertexBuffer(0), merged);
    RunLua("shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeWrite )");
    RunLua("shape.setMeshSubsetVertexColor ( hShape, 0, 0, 10, 20, 30, 40 )");
    RunLua("shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )");
    // Unlocking after a write drops the old merge. Null is expected only until
    // GetSubsetVertexBuffer is called below, so these two checks cannot change places.
    EXPECT_EQ(Instance()->GetCombinedSubsetVertexBuffer(0), nullptr);
    const GFXVertexBuffer* drawn = Instance()->GetSubsetVertexBuffer(0);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->HasComponent(GFXVertexBuffer::kColor));
    // Component 1 is the second of 10, 20, 30, 40, hence 20.
    EXPECT_EQ(drawn->GetComponent<uint8>(0, GFXVertexBuffer::kColor)[1], 20);
}

// Locking again replaces the mode: a read lock taken again for writing sends what was written.
TEST_F(AIScriptAPI_ShapeMeshesTest, ARelockForWritingReplacesAReadLock)
{
    ASSERT_EQ(RunLua("shape.createMeshSubsetVertexColorBuffer ( hShape, 0 )"), std::vector<std::string>{"true"});
    // The merge has to exist before the locks. Otherwise the 20 found at the end could come from a
    // first merge and would not prove that the unlock replaced an outdated one.
    ASSERT_NE(Instance()->GetSubsetVertexBuffer(0), nullptr);
    ASSERT_NE(Instance()->GetCombinedSubsetVertexBuffer(0), nullptr);
    EXPECT_EQ(RunLua("shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeRead )"), std::vector<std::string>{"true"});
    EXPECT_EQ(RunLua("shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeWrite )"), std::vector<std::string>{"true"});
    // The second lock is taken with no unlock between, and the buffer now reports plain write, not
    // read and write combined.
    EXPECT_EQ(Instance()->GetSubsetVertexColorBuffer(0)->GetLockMode(), GFXBufferData::kLockWrite);
    RunLua("shape.setMeshSubsetVertexColor ( hShape, 0, 0, 10, 20, 30, 40 )");
    RunLua("shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )");
    // One unlock ends both locks, so locks are not counted.
    EXPECT_EQ(Instance()->GetSubsetVertexColorBuffer(0)->GetLockedPointer(), nullptr);
    const GFXVertexBuffer* drawn = Instance()->GetSubsetVertexBuffer(0);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->HasComponent(GFXVertexBuffer::kColor));
    EXPECT_EQ(drawn->GetComponent<uint8>(0, GFXVertexBuffer::kColor)[1], 20);
}

// A plug-in's run of colours lands in the locked buffer, and never past its end.
TEST_F(AIScriptAPI_ShapeMeshesTest, APluginsColorsAreCopiedWithTheirStride)
{
    ASSERT_EQ(RunLua("shape.createMeshSubsetVertexColorBuffer ( hShape, 0 )"), std::vector<std::string>{"true"});
    // At a stride of 8 bytes only words 0, 2 and 4 are colours. The repeated-digit words between
    // them are filler that would show up in the buffer if the stride were ignored.
    const uint32 words[] = {0x11223344, 0xAAAAAAAA, 0x55667788, 0xBBBBBBBB, 0x99AABBCC, 0xCCCCCCCC};
    // Calls the package's one native-only function directly, since scripts have no such function.
    // The six inputs are the shape, subset 0, the first vertex, the count, the stride in bytes and
    // the address of the words carried in a handle. It is expected to return 0 every time, even
    // when nothing is copied.
    const auto copy = [&](float first, float count, float stride) {
        const QelX::AIVariable inputs[] = {oShape,        Number(0), Number(first), Number(count), Number(stride),
                                           Testing::Handle(uint64(uintptr_t(words)))};
        QelX::AIVariable none[1];
        EXPECT_EQ(rPackage.GetNativeOnlyFunctionAt(0)->pNativeCallback(6, inputs, none), 0);
    };
    copy(1, 2, 8);
    EXPECT_EQ(Color(1)[0], 0) << "not locked";
    ASSERT_EQ(RunLua("shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeWrite )"), std::vector<std::string>{"true"});
    copy(1, 2, 8);
    // The highest byte of a word becomes component 0, so 0x11223344 is stored as 0x11, 0x22, 0x33,
    // 0x44 whatever the machine's byte order. Vertex 2 takes the word 8 bytes further on,
    // 0x55667788.
    EXPECT_EQ(Color(1)[0], 0x11);
    EXPECT_EQ(Color(1)[3], 0x44);
    EXPECT_EQ(Color(2)[0], 0x55);
    EXPECT_EQ(Color(2)[3], 0x88);
    // Stopped at the last vertex; a stride under 4 repeats the first colour.
    copy(3, 100, 8);
    // Starting at vertex 3 of 4 leaves room for one colour out of the 100 asked for, and that one
    // is the first word.
    EXPECT_EQ(Color(3)[0], 0x11);
    // With a stride of 2 both vertices receive word 0, whose third byte is 0x33, instead of a
    // colour read from the middle of a word.
    copy(0, 2, 2);
    EXPECT_EQ(Color(0)[2], 0x33);
    EXPECT_EQ(Color(1)[2], 0x33);
    // Vertex 4 is already past the end, and the next call asks for no colours at all. Both still
    // have to return 0, which the lambda checks.
    copy(4, 1, 4);
    copy(0, 0, 4);
    RunLua("shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )");
}

TEST_F(AIScriptAPI_ShapeMeshesTest, MeshesAreNamedCountedAndGivenToShapes)
{
    const QelX::AIVariable h = oShape;
    // The 9 vertices are the 4 and 5 of the two subsets. A mesh without a skeleton answers with
    // empty names and a count of 0. Taking the mesh away with nil succeeds on a shape, but fails
    // on a plain object.
    ExpectSequence(
        {
            {"getMeshName", {h}, {"'Meshes/Slab'"}},
            {"getMeshTriangleCount", {h}, {"3"}},
            {"getMeshVertexCount", {h}, {"9"}},
            {"getSkeletonName", {h}, {"''"}},
            {"getSkeletonJointCount", {h}, {"0"}},
            {"getSkeletonJointNameAt", {h, Number(-1)}, {"''"}},
            {"getMesh", {h}, {"slab"}},
            {"setMesh", {oPlain, QelX::AIVariable()}, {"false"}},
            {"getMesh", {oPlain}, {"nil"}},
            {"setMesh", {h, QelX::AIVariable()}, {"true"}},
            {"getMesh", {h}, {"nil"}},
            {"getMeshSubsetCount", {h}, {"0"}},
        },
        [this] { ResetShape(); });
    // The table's last setMesh removed the mesh, and the instance went with it. The refused call
    // on the plain object did not turn it into a shape either.
    EXPECT_EQ(Instance(), nullptr);
    EXPECT_FALSE(pPlain->HasType(Object::kTypeShape));

    // A runtime mesh makes the plain object a shape; cloning copies the slab's subsets.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // The table above leaves the shape without a mesh, and a pass of this loop leaves it with
        // a clone. Cloning has to start from the slab both times.
        ResetShape();
        // A new object for each pass, because the call below turns it into a shape and the second
        // pass must also start from an object that is not one.
        Object* other = New();
        const QelX::AIVariable target = H(other);
        EXPECT_EQ(RunFace(native, LuaCallOf("createRuntimeMesh", {target}).c_str(), "createRuntimeMesh", {target}), std::vector<std::string>{"mesh"});
        ASSERT_TRUE(other->HasType(Object::kTypeShape));
        const GFXMesh* made = other->GetShapeAttributes()->GetMesh();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetSubsetCount(), 0u);
        // Position 0 means the name begins with this text; what follows the # is left open.
        EXPECT_EQ(made->GetName().FindFirst("<Temporary resource> #"), 0u);
        EXPECT_EQ(RunFace(native, LuaCallOf("createRuntimeMesh", {oShape, Boolean(true)}).c_str(), "createRuntimeMesh", {oShape, Boolean(true)}),
                  std::vector<std::string>{"mesh"});
        // The clone takes the slab's place in the shape and keeps its 2 subsets, whereas the call
        // without the flag made a mesh with none.
        ASSERT_NE(Instance()->GetMesh(), pMesh);
        EXPECT_EQ(Instance()->GetMesh()->GetSubsetCount(), 2u);
        // Both shapes show one mesh.
        const std::vector<QelX::AIVariable> share{target, Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindMesh, Instance()->GetMesh()))};
        EXPECT_EQ(RunFace(native, LuaCallOf("setMesh", share).c_str(), "setMesh", share), std::vector<std::string>{"true"});
        EXPECT_EQ(other->GetShapeAttributes()->GetMesh(), Instance()->GetMesh());
    }
}

// The retired additive colours: the material's colour plus the given one, in force with factor 1.
TEST_F(AIScriptAPI_ShapeMeshesTest, RetiredAdditiveColorsAddToTheMaterialsColor)
{
    BindDeprecatedFunctions();
    // Red is 0xC8, or 200. Adding 0.5, which is 127 as a byte, gives 327, and this is held at 255,
    // so the diffuse expected below is 0xFF0A0AFF.
    pRed->SetDiffuse(0xC80A0AFF);
    Instance()->SetSubsetMaterial(0, pRed);
    RunLua("shape.setMeshSubsetAdditionalDiffuse ( hShape, 0, 0.5, 0, 0 )");
    // Subset 3 lies beyond the mesh's two and has no material, so the given colour stands alone:
    // 0.5 becomes 0x7F and the low byte 0xFF is the factor of 1.
    RunLua("shape.setMeshSubsetAdditionalDiffuse ( hShape, 3, 0.5, 0, 0 )");
    RunLua("shape.setMeshAdditionalEmissive ( hShape, 0, 0, 1 )");
    const GFXMeshInstance::OverriddenParams* first = Instance()->FindOverriddenParams(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->iDiffuse, 0xFF0A0AFFu);
    EXPECT_EQ(Instance()->FindOverriddenParams(3)->iDiffuse, 0x7F0000FFu);
    EXPECT_EQ(first->iEmissive, 0x0000FFFFu);
    // The call without a subset number reaches subset 1 as well as subset 0.
    EXPECT_EQ(Instance()->FindOverriddenParams(1)->iEmissive, 0x0000FFFFu);
    EXPECT_TRUE(first->iOverrideBits & GFXMeshInstance::OverriddenParams::kDiffuse);
}
}
}
