/*
 * Drives the mesh script package through its Lua and native entry points and checks the results
 * both in the returned values and in the mesh objects themselves. The fixture puts two meshes
 * behind script handles: the slab inherited from the shape fixture and an empty mesh that the
 * building tests fill. Data is written under a buffer lock, read back through the calls, then read
 * again from the buffers once the lock has ended. Both faces work on the same meshes, so a pass
 * must either reset them or leave a state from which the next pass gives the same results.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ShapePackageTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

// The slab of the shape tests, reached through a mesh handle, and an empty mesh made here.
class AIScriptAPI_MeshTest : public ShapePackageTest
{
protected:
    AIScriptAPI_MeshTest() : ShapePackageTest(AIScriptAPI_Mesh::GetInstance()) {}

    void SetUp() override
    {
        // The base goes first: the handle table, the resource lookup and pMesh used below are all
        // inherited.
        ShapePackageTest::SetUp();
        pEmpty = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Meshes/Empty"));
        oEmpty = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindMesh, pEmpty));
        oSlab = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindMesh, pMesh));
    }

    // Gives handle results a printable form, so that an expected value of "slab" proves the very
    // mesh object came back, while another mesh would print as "mesh" and a null target as "nil".
    std::string NameOf(const void* target) const override { return target == pMesh ? "slab" : (target ? "mesh" : "nil"); }

    // The empty mesh without subsets again.
    void ResetEmpty() { pEmpty->RemoveAllSubsets(); }
    // Dereferences without a check, so the index must lie below the subset count; the caller
    // asserts the count first.
    const GFXMeshSubset& Subset(uint32 index) const { return *pEmpty->GetSubset(index); }

    GFXMesh* pEmpty = nullptr;
    QelX::AIVariable oEmpty;
    QelX::AIVariable oSlab;
};

TEST_F(AIScriptAPI_MeshTest, ThePackageSitsBetweenMathAndMicrophoneWithItsRecords)
{
    // Pins the place in the registration order, not just the presence of the package.
    ExpectRegisteredBetween("math", "microphone");
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    // The lookups below search this table, so it has to be filled first.
    table.RegisterAllCallbacksOnce();
    EXPECT_EQ(rPackage.GetFunctionCount(), 38u);
    // One less than the function count: setSubsetValidIndexCount has no entry in the native table,
    // as the next check shows, and can be called from Lua alone.
    EXPECT_EQ(ExpectPublicRowsRegistered(), 37u);
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("mesh", "setSubsetValidIndexCount")), nullptr);
    // These three take a pointer to floats, so they are kept in the package's native-only list and
    // are called through it in the plug-in test.
    for (const char* name : {"setSubsetVertexPositions", "setSubsetVertexNormals", "setSubsetVertexTexCoords"})
        EXPECT_NE(table.Find(ScriptNativeKey::Of("mesh", name)), nullptr) << name;
    EXPECT_EQ(rPackage.GetDeprecatedFunctionCount(), 0u);
    // Asserted rather than expected, because the next two lines read the entry at index 0.
    ASSERT_EQ(rPackage.GetDeprecatedConstantCount(), 1u);
    EXPECT_STREQ(rPackage.GetDeprecatedConstantAt(0)->pName, "kLockReadWrite");
    // The tests lock with 1 for reading and 2 for writing; 3 is the two together.
    EXPECT_EQ(rPackage.GetDeprecatedConstantAt(0)->fValue, 3.0f);
    EXPECT_EQ(rPackage.GetConstantCount(), 3u);
}

// A mesh built from nothing: a subset, its buffers, levels of detail and data, through both faces.
TEST_F(AIScriptAPI_MeshTest, SubsetsBuffersAndLevelsAreBuiltFromNothing)
{
    const QelX::AIVariable h = oEmpty;
    const QelX::AIVariable s0 = Number(0);
    // Runs the list once per face, with the lambda emptying the mesh so that the second pass also
    // starts from no subsets. Access needs a lock: vertex 1 reads nil before it and again after
    // the unlock. Levels are added without gaps: level 1 is refused while level 0 is missing, and
    // level 3 while there are only two. Level 0 has narrow indices, so 70000 is kept as 70000 -
    // 65536 = 4464, while the wide level 1 keeps 70000 whole. A negative index becomes 0.
    ExpectSequence(
        {
            {"getSubsetCount", {h}, {"0"}},
            {"createSubsetVertexBuffer", {h, s0, Number(4)}, {"false"}},
            {"addSubset", {h}, {"true"}},
            {"getSubsetVertexCount", {h, s0}, {"0"}},
            {"getSubsetLODCount", {h, s0}, {"0"}},
            {"lockSubsetVertexBuffer", {h, s0, Number(3)}, {"false"}},
            {"createSubsetVertexBuffer", {h, s0, Number(4)}, {"true"}},
            {"getSubsetVertexCount", {h, s0}, {"4"}},
            {"getSubsetVertexPosition", {h, s0, Number(1)}, {"nil", "nil", "nil"}},
            {"lockSubsetVertexBuffer", {h, s0, Number(2)}, {"true"}},
            {"setSubsetVertexPosition", {h, s0, Number(1), Number(1), Number(2), Number(3)}, {}},
            {"getSubsetVertexPosition", {h, s0, Number(1)}, {"1", "2", "3"}},
            {"setSubsetVertexNormal", {h, s0, Number(1), Number(0), Number(0), Number(2)}, {}},
            {"getSubsetVertexNormal", {h, s0, Number(1)}, {"0", "0", "2"}},
            {"setSubsetVertexTexCoord", {h, s0, Number(3), Number(0), Number(0.5f), Number(0.25f)}, {}},
            {"getSubsetVertexTexCoord", {h, s0, Number(3), Number(0)}, {"0.5", "0.25"}},
            // Sets the layout lacks, and the vertex past the end, are never reached.
            {"setSubsetVertexTexCoord", {h, s0, Number(3), Number(1), Number(9), Number(9)}, {}},
            {"getSubsetVertexTexCoord", {h, s0, Number(3), Number(1)}, {"nil", "nil"}},
            {"getSubsetVertexTexCoord", {h, s0, Number(3), Number(3)}, {"nil", "nil"}},
            {"setSubsetVertexPosition", {h, s0, Number(4), Number(9), Number(9), Number(9)}, {}},
            {"getSubsetVertexPosition", {h, s0, Number(4)}, {"nil", "nil", "nil"}},
            {"unlockSubsetVertexBuffer", {h, s0}, {}},
            {"getSubsetVertexPosition", {h, s0, Number(1)}, {"nil", "nil", "nil"}},
            {"createSubsetIndexBuffer", {h, s0, Number(1), Number(6)}, {"false"}},
            {"createSubsetIndexBuffer", {h, s0, Number(0), Number(6)}, {"true"}},
            {"getSubsetLODCount", {h, s0}, {"1"}},
            {"getSubsetIndexCount", {h, s0, Number(0)}, {"6"}},
            {"createSubsetIndexBuffer", {h, s0, Number(1), Number(3), Boolean(true)}, {"true"}},
            {"createSubsetIndexBuffer", {h, s0, Number(3), Number(3)}, {"false"}},
            {"getSubsetLODCount", {h, s0}, {"2"}},
            {"getSubsetIndexCount", {h, s0, Number(1)}, {"3"}},
            {"getSubsetIndexValue", {h, s0, Number(0), Number(0)}, {"nil"}},
            {"lockSubsetIndexBuffer", {h, s0, Number(0), Number(3)}, {"true"}},
            {"setSubsetIndexValue", {h, s0, Number(0), Number(2), Number(70000)}, {}},
            {"getSubsetIndexValue", {h, s0, Number(0), Number(2)}, {"4464"}},
            {"setSubsetIndexValue", {h, s0, Number(0), Number(3), Number(-5)}, {}},
            {"getSubsetIndexValue", {h, s0, Number(0), Number(3)}, {"0"}},
            {"getSubsetIndexValue", {h, s0, Number(0), Number(6)}, {"nil"}},
            {"setSubsetIndexValue", {h, s0, Number(0), Number(6), Number(1)}, {}},
            {"unlockSubsetIndexBuffer", {h, s0, Number(0)}, {}},
            {"lockSubsetIndexBuffer", {h, s0, Number(1), Number(2)}, {"true"}},
            {"setSubsetIndexValue", {h, s0, Number(1), Number(0), Number(70000)}, {}},
            {"getSubsetIndexValue", {h, s0, Number(1), Number(0)}, {"70000"}},
            {"unlockSubsetIndexBuffer", {h, s0, Number(1)}, {}},
            {"isSubsetIndexBufferDynamic", {h, s0, Number(1)}, {"false"}},
            {"setSubsetIndexBufferDynamic", {h, s0, Number(1), Boolean(true)}, {}},
            {"isSubsetIndexBufferDynamic", {h, s0, Number(1)}, {"true"}},
            {"isSubsetVertexBufferDynamic", {h, s0}, {"false"}},
            {"setSubsetVertexBufferDynamic", {h, s0, Boolean(true)}, {}},
            {"isSubsetVertexBufferDynamic", {h, s0}, {"true"}},
            // An emptied level stays counted.
            {"destroySubsetIndexBuffer", {h, s0, Number(1)}, {}},
            {"getSubsetLODCount", {h, s0}, {"2"}},
            {"getSubsetIndexCount", {h, s0, Number(1)}, {"0"}},
            {"addSubset", {h}, {"true"}},
            {"getSubsetCount", {h}, {"2"}},
            {"removeSubset", {h, Number(5)}, {}},
            {"removeSubset", {h, Number(1)}, {}},
            {"getSubsetCount", {h}, {"1"}},
            {"setSubsetBoundingBox", {h, s0, Number(-1), Number(-2), Number(-3), Number(1), Number(2), Number(3)}, {}},
        },
        [this] { ResetEmpty(); });
    // The reset does not run after the last pass, so what that pass built is still here. Without
    // the subset, the accesses below would dereference null.
    ASSERT_EQ(pEmpty->GetSubsetCount(), 1u);
    const GFXVertexBuffer* vertices = Subset(0).GetVertexBuffer();
    EXPECT_EQ(vertices->GetFormat(), 1);
    // Read from the buffer itself after the script's unlock, which shows that the write outlived
    // the lock.
    EXPECT_EQ(PositionOf(vertices, 1), Vector3(1, 2, 3));
    // Entry 2 holds the wrapped 70000 and entry 3 the -5 that became 0; the write to entry 6 fell
    // outside the six and changed nothing.
    EXPECT_EQ(ReadIndices(Subset(0).GetIndexBuffer()), (std::vector<uint32>{0, 0, 4464, 0, 0, 0}));
    // Level 0 is the subset's own index buffer, so the first element of this list is level 1.
    // Destroying its buffer cleared the pointer but kept the element, which is why the level count
    // stayed at 2.
    EXPECT_EQ(Subset(0).GetLODs()[0].pIndexBuffer, nullptr);
    EXPECT_EQ(Subset(0).GetLODs()[0].fThreshold, 0.0f);
    // The script set the box of the subset alone; the box of the mesh has followed it.
    EXPECT_EQ(pEmpty->GetBoundingBox().oMax, Vector3(1, 2, 3));
}

// Normals, tangents, bounds, morphs and sorting on the slab's indexed subset.
// Buffers a script sizes count against its memory budget, here 1 MB beyond what is held: one past it
// is refused with a warning and leaves the subset as it was, one within it is made, and its memory
// goes when the subset goes.
TEST_F(AIScriptAPI_MeshTest, BuffersPastTheScriptMemoryBudgetAreRefused)
{
    // Taken before anything is built, as the mark to which the usage must return at the end.
    const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    ScriptBudget budget;
    // The limit is an absolute total, so what both tags already hold is added to the free megabyte
    // of 1048576 bytes. Leaving either out would shrink the room and could refuse the buffer that
    // is meant to fit.
    budget.SetByteLimit(size_t(before) + Memory::GetTagMemoryUsed(kMemoryTagXML) + (size_t(1) << 20));
    // Has to exist before the sequence runs, since the warnings are counted from it afterwards.
    LogRecorder log;
    const QelX::AIVariable h = oEmpty;
    const QelX::AIVariable s0 = Number(0);
    // The budget applies to the calls made between Enter and Leave, so both passes of the sequence
    // sit inside the pair.
    budget.Enter();
    ExpectSequence(
        {
            {"addSubset", {h}, {"true"}},
            {"createSubsetVertexBuffer", {h, s0, Number(40000)}, {"false"}},
            {"getSubsetVertexCount", {h, s0}, {"0"}},
            {"createSubsetVertexBuffer", {h, s0, Number(30000)}, {"true"}},
            {"getSubsetVertexCount", {h, s0}, {"30000"}},
            {"createSubsetIndexBuffer", {h, s0, Number(0), Number(1000000), Boolean(true)}, {"false"}},
            {"getSubsetLODCount", {h, s0}, {"0"}},
            {"createSubsetIndexBuffer", {h, s0, Number(0), Number(3000)}, {"true"}},
            {"getSubsetIndexCount", {h, s0, Number(0)}, {"3000"}},
        },
        [&] { ResetEmpty(); });
    budget.Leave();
    // 40000 vertices of 32 bytes pass the megabyte, 30000 fit; a million wide indices pass it.
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory for a vertex buffer of 1280000 bytes"), 2u);
    // Twice, once for each face. The 30000 vertices take 960000 bytes and leave 88576 of the
    // megabyte: far too little for 4000000, but enough for 3000 narrow indices of 2 bytes each.
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory for an index buffer of 4000000 bytes"), 2u);
    // The buffers of the last pass are still held and still counted.
    EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before);
    ResetEmpty();
    // Exact equality: the refused requests must have left nothing charged, and removing the subset
    // must have given back both of its buffers.
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before);
}

// Morphs the slab between two copies of itself, then recomputes what depends on its vertices. The
// slab lies flat at z 0 and the target copy at z 4, so the z of a vertex tells directly how far a
// morph has gone. Each morph starts from the base copy and not from the slab's present state,
// which lets the steps and both faces run one after another on the same mesh.
TEST_F(AIScriptAPI_MeshTest, GeometryOperationsWorkOnTheSubsetsTheyAreGiven)
{
    const QelX::AIVariable h = oSlab;
    GFXMesh* copy = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Meshes/Target"));
    ASSERT_TRUE(copy->Copy(pMesh));
    GFXVertexBuffer* moved = copy->GetSubset(0)->GetVertexBuffer();
    // The components can be reached only under a lock, and the matching Unlock has to come before
    // the morphs read this buffer.
    ASSERT_TRUE(moved->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    for (uint32 v = 0; v < 4; ++v)
        moved->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition)->z = 4.0f;
    moved->Unlock();
    GFXMesh* base = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Meshes/Base"));
    // A separate copy, taken while the slab is still flat. With the slab as its own base, each
    // morph would start from the result of the one before.
    ASSERT_TRUE(base->Copy(pMesh));
    const QelX::AIVariable target = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindMesh, copy));
    const QelX::AIVariable from = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindMesh, base));
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // Builds the Lua text and the native argument list from the same values, so the two faces
        // cannot drift apart.
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        call("morphSubsetVertexPositions", {h, Number(0), from, Number(0), target, Number(0), Number(0.25f)});
        // A quarter of the way from 0 to 4.
        EXPECT_EQ(PositionOf(pMesh->GetSubset(0)->GetVertexBuffer(), 2).z, 1.0f);
        call("morphSubsetVertexPositions", {h, Number(0), from, Number(0), target, Number(0), Number(2)});
        // The factor is held to 1 at most: unclamped, 2 would give 8.
        EXPECT_EQ(PositionOf(pMesh->GetSubset(0)->GetVertexBuffer(), 2).z, 4.0f);
        call("morphSubsetVertexPositionsAbsolute", {h, Number(0), from, Number(0), target, Number(0), Number(1)});
        // The last argument is a distance here, not a fraction: one unit along the four from base
        // to target gives 1, where the plain morph would give 4.
        EXPECT_EQ(PositionOf(pMesh->GetSubset(0)->GetVertexBuffer(), 2).z, 1.0f);
        // A base subset that is not there moves nothing.
        call("morphSubsetVertexPositions", {h, Number(0), from, Number(5), target, Number(0), Number(1)});
        // A nil base mesh is refused in the same way as a missing subset; the z of 1 from the step
        // before must survive both calls.
        call("morphSubsetVertexPositions", {h, Number(0), QelX::AIVariable(), Number(0), target, Number(0), Number(1)});
        EXPECT_EQ(PositionOf(pMesh->GetSubset(0)->GetVertexBuffer(), 2).z, 1.0f);
        // A negative factor is held to 0, which puts the slab back on the base, flat for the steps
        // below and for the next face.
        call("morphSubsetVertexPositions", {h, Number(0), from, Number(0), target, Number(0), Number(-1)});
        // The box is refreshed from the moved vertices by this call; a factor let through as -1
        // would have left its upper z at -4.
        call("updateBoundingVolumes", {h});
        EXPECT_EQ(pMesh->GetBoundingBox().oMax.z, 0.0f);
        call("computeSubsetVertexNormals", {h, Number(0), Number(0.5f)});
        // Vertex 1 lies on one triangle alone: its face's normal.
        EXPECT_EQ(NormalOf(pMesh->GetSubset(0)->GetVertexBuffer(), 1), Vector3(0, 0, 1));
        call("computeSubsetVertexTangents", {h, Number(0)});
        EXPECT_NE(pMesh->GetSubset(0)->GetTangentBuffer(), nullptr);
        call("sortSubsetIndexBuffersFromAxis", {h, Number(0), Number(1), Number(0), Number(0)});
        // Sorting changes the order of the triangles; it must neither drop nor add one.
        EXPECT_EQ(pMesh->GetSubset(0)->GetIndexBuffer()->GetIndexCount(), 6u);
        // The name finds the mesh already loaded, and NameOf turns the returned pointer into
        // "slab".
        EXPECT_EQ(call("getResourceHandle", {Text("Meshes/Slab")}), Values{"slab"});
        EXPECT_EQ(call("getResourceHandle", {Text("Meshes/NotLoaded")}), Values{"nil"});
    }
    // Asking for the handle of an absent mesh must not have loaded it or created an entry for it.
    EXPECT_FALSE(pKernel->GetResourceFactory()->IsResourceLoaded(GFXMesh::kResourceType, "Meshes/NotLoaded", String()));
    // Indices through the valid count: never more than the buffer holds.
    RunLua(LuaCallOf("setSubsetValidIndexCount", {h, Number(0), Number(0), Number(99)}));
    // 99 is cut to the six indices the buffer holds, so a draw cannot run past its end. The call
    // goes through Lua alone because the function has no native entry.
    EXPECT_EQ(pMesh->GetSubset(0)->GetIndexBuffer()->GetDrawCount(), 6u);
    RunLua(LuaCallOf("setSubsetValidIndexCount", {h, Number(0), Number(0), Number(3)}));
    // Three of the six indices: one of the slab's two triangles is drawn.
    EXPECT_EQ(pMesh->GetSubset(0)->GetIndexBuffer()->GetDrawCount(), 3u);
}

// The engine's own operations on a buffer replace and end the lock a script holds on it.
TEST_F(AIScriptAPI_MeshTest, OperationsThatLockTheBufferEndTheScriptsLock)
{
    const QelX::AIVariable h = oSlab;
    GFXVertexBuffer* vertices = pMesh->GetSubset(0)->GetVertexBuffer();
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        // Asserted, since without the lock the write below would do nothing and the test would
        // show nothing.
        ASSERT_EQ(call("lockSubsetVertexBuffer", {h, Number(0), Number(2)}), Values{"true"});
        // A wrong normal on purpose: the right one found afterwards can then come only from the
        // recomputation.
        call("setSubsetVertexNormal", {h, Number(0), Number(1), Number(1), Number(0), Number(0)});
        call("computeSubsetVertexNormals", {h, Number(0), Number(0.5f)});
        EXPECT_EQ(vertices->GetLockedPointer(), nullptr);
        EXPECT_EQ(NormalOf(vertices, 1), Vector3(0, 0, 1));
        // The script's lock is gone, so its reads yield nil as they do on a buffer that was never
        // locked.
        EXPECT_EQ(call("getSubsetVertexNormal", {h, Number(0), Number(1)}), (Values{"nil", "nil", "nil"}));
        // A read lock taken again for writing is a write lock.
        ASSERT_EQ(call("lockSubsetVertexBuffer", {h, Number(0), Number(1)}), Values{"true"});
        // Taken without an unlock in between: the second lock succeeds and its mode replaces the
        // first.
        ASSERT_EQ(call("lockSubsetVertexBuffer", {h, Number(0), Number(2)}), Values{"true"});
        EXPECT_EQ(vertices->GetLockMode(), GFXBufferData::kLockWrite);
        // Leaves the buffer unlocked for the pass through the other face.
        call("unlockSubsetVertexBuffer", {h, Number(0)});
    }
}

// A plug-in's floats land in the locked vertices with their stride, and never past the end.
TEST_F(AIScriptAPI_MeshTest, APluginsVertexRunsAreCopiedWithTheirStride)
{
    GFXVertexBuffer* vertices = pMesh->GetSubset(0)->GetVertexBuffer();
    // Rows of four floats: three to copy and a 9 as padding. A 9 found in a vertex would mean that
    // the stride was ignored.
    const float source[] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9};
    // Finds the row by name in the native-only list and calls it directly, as these functions have
    // no Lua face. The arguments are taken by value, so adding the pointer does not touch the
    // caller's list. A name that is not in the list calls nothing, and the checks after the runs
    // would then fail.
    const auto run = [&](const char* name, std::vector<QelX::AIVariable> arguments) {
        for (uint32 i = 0; i < rPackage.GetNativeOnlyFunctionCount(); ++i)
            if (std::string(rPackage.GetNativeOnlyFunctionAt(i)->pName) == name)
            {
                // The address travels as a handle's 64-bit number and has to be the last argument.
                // The array lives until the end of the test, so it outlasts each call.
                arguments.push_back(Testing::Handle(uint64(uintptr_t(source))));
                QelX::AIVariable none[1];
                rPackage.GetNativeOnlyFunctionAt(i)->pNativeCallback(int(arguments.size()), arguments.data(), none);
            }
    };
    run("setSubsetVertexPositions", {oSlab, Number(0), Number(1), Number(2), Number(16)});
    EXPECT_EQ(PositionOf(vertices, 1), Vector3(1, -1, 0)) << "not locked";
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    // Start 1, count 2, stride 16 bytes, which is four floats: vertex 1 takes 1, 2, 3 and vertex 2
    // takes 4, 5, 6.
    run("setSubsetVertexPositions", {oSlab, Number(0), Number(1), Number(2), Number(16)});
    // Fifty are asked for from vertex 3, the last of four, so just one is written. Without that
    // limit the copy would leave both the buffer and the source array.
    run("setSubsetVertexNormals", {oSlab, Number(0), Number(3), Number(50), Number(0)});
    run("setSubsetVertexTexCoords", {oSlab, Number(0), Number(0), Number(0), Number(1), Number(8)});
    run("setSubsetVertexTexCoords", {oSlab, Number(0), Number(1), Number(0), Number(1), Number(8)});
    vertices->Unlock();
    EXPECT_EQ(PositionOf(vertices, 1), Vector3(1, 2, 3));
    EXPECT_EQ(PositionOf(vertices, 2), Vector3(4, 5, 6));
    // The run of two ended at vertex 2, so this corner keeps its place.
    EXPECT_EQ(PositionOf(vertices, 3), Vector3(-1, 1, 0));
    EXPECT_EQ(NormalOf(vertices, 3), Vector3(1, 2, 3));
    EXPECT_EQ(*vertices->GetComponent<Vector2>(0, GFXVertexBuffer::kTexCoord0), Vector2(1, 2));
}
}
}
