/*
 * Checks the triangles of an occluder and the boxes derived from them: the local box around the
 * vertices, the world box that follows the object, the record on disk and the copy. Triangles come
 * in through AddTriangle or Load. After adding triangles by hand the tests call ComputeLocalBox
 * before they read a box, whereas a loaded occluder has its box ready. Record tests pass their
 * bytes through the path "Records/occluder".
 */
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "Tests/Support/ObjectTestSupport.h"

#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::LogRecorder;
using Testing::ObjectTest;

class ObjectOccluderAttributesTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because New below relies on the fixture it prepares.
        ObjectTest::SetUp();
        pObject = New(Object::kTypeOccluder);
        pOccluder = pObject->GetOccluderAttributes();
    }

    static bool LoadRecord(ObjectOccluderAttributes& occluder)
    {
        File file;
        // The version is fixed at 52, so these tests cover one layout: a section size, a triangle
        // count, then the vertices.
        return file.OpenForLoad("Records/occluder") && occluder.Load(file, 52);
    }

    Object* pObject = nullptr;
    ObjectOccluderAttributes* pOccluder = nullptr;
};

TEST_F(ObjectOccluderAttributesTest, TheLocalBoxHoldsEveryVertexAndTheWorldBoxFollowsTheObject)
{
    pOccluder->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f));
    pOccluder->ComputeLocalBox();
    ExpectBox(pOccluder->GetLocalBox(), Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 3.0f, 0.0f));
    Place(pObject, Vector3(1.0f, 1.0f, 1.0f));
    // The local box from (0, 0, 0) to (2, 3, 0), moved by 1 along each axis.
    ExpectBox(pObject->GetWorldBox(), Vector3(1.0f, 1.0f, 1.0f), Vector3(3.0f, 4.0f, 1.0f));

    pOccluder->AddTriangle(Vector3(-1.0f, 5.0f, 2.0f), Vector3(0.0f, 0.0f, -4.0f), Vector3(0.0f, 0.0f, 0.0f));
    pOccluder->ComputeLocalBox();
    // The box spans both triangles: the 2 in x still comes from the first one, the other limits
    // from the second or from the shared origin.
    ExpectBox(pOccluder->GetLocalBox(), Vector3(-1.0f, 0.0f, -4.0f), Vector3(2.0f, 5.0f, 2.0f));
}

TEST_F(ObjectOccluderAttributesTest, AQuarterTurnCarriesTheBoxCorners)
{
    pOccluder->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    pOccluder->ComputeLocalBox();
    Quaternion turn;
    // Row vectors turn the other way round the axis.
    turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), -std::numbers::pi_v<float> / 2.0f);
    pObject->GetTransform().SetRotation(turn, kParentSpace);
    // The rotation was set in parent space; the update carries it to the global placement that the
    // next checks read.
    pObject->Update(false);
    Vector3 x(1.0f, 0.0f, 0.0f);
    pObject->GetTransform().LocalToGlobal(x, false, true, false, false);
    // LocalToGlobal changes x in place. Checking the sense of the turn first keeps a wrong sign
    // from looking like a wrong box.
    ASSERT_NEAR(x.y, 1.0f, 1e-5f) << "the turn sends +x to +y";
    Box box;
    EXPECT_TRUE(pOccluder->ComputeBoundingBox(box));
    // The turn takes (x, y) to (-y, x), so the corner (2, 1, 0) lands on (-1, 2, 0) and the box
    // lies between it and the origin.
    ExpectBox(box, Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f));
}

TEST_F(ObjectOccluderAttributesTest, AFlatPointGivesNoBox)
{
    // Starts out non-zero, so the zero below proves that the call cleared it.
    Box box(Vector3(1.0f, 1.0f, 1.0f), Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_FALSE(pOccluder->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
    // Negative zero compares equal to zero, so the three vertices are still a single point and the
    // box has no extent.
    pOccluder->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(-0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    pOccluder->ComputeLocalBox();
    EXPECT_FALSE(pOccluder->ComputeBoundingBox(box));
    // The object falls back on its own cube.
    Place(pObject, Vector3(0.0f, 0.0f, 0.0f));
    ExpectBox(pObject->GetWorldBox(), Vector3(-5.0f, -5.0f, -5.0f), Vector3(5.0f, 5.0f, 5.0f));
}

TEST_F(ObjectOccluderAttributesTest, TrianglesRoundTripThroughTheRecord)
{
    WriteFile("Records/occluder", [&](File& file) { EXPECT_TRUE(pOccluder->Save(file)); });
    // An empty occluder still writes its section size and its count, four bytes each.
    EXPECT_EQ(Testing::GameFiles::Files()["Records/occluder"].size(), 8u);
    ObjectOccluderAttributes empty;
    ASSERT_TRUE(LoadRecord(empty));
    EXPECT_EQ(empty.GetTriangleCount(), 0u);
    EXPECT_TRUE(empty.GetLocalBox().IsZero());

    pOccluder->AddTriangle(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f), Vector3(7.0f, 8.0f, 9.0f));
    pOccluder->AddTriangle(Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, -2.0f, 0.0f), Vector3(0.0f, 0.0f, -3.0f));
    WriteFile("Records/occluder", [&](File& file) { EXPECT_TRUE(pOccluder->Save(file)); });
    // Each triangle takes 36 bytes: three vertices of three floats.
    EXPECT_EQ(Testing::GameFiles::Files()["Records/occluder"].size(), 8u + 2u * 36u);
    ObjectOccluderAttributes copy;
    ASSERT_TRUE(LoadRecord(copy));
    ASSERT_EQ(copy.GetTriangleCount(), 2u);
    EXPECT_EQ(copy.GetTriangleAt(0).aVertices[2].z, 9.0f);
    EXPECT_EQ(copy.GetTriangleAt(1).aVertices[1].y, -2.0f);
    // The record has no room for a box, as its size shows, so the load must have computed this one
    // from the vertices.
    ExpectBox(copy.GetLocalBox(), Vector3(-1.0f, -2.0f, -3.0f), Vector3(7.0f, 8.0f, 9.0f));
}

// A count read from the data used to size the list before anything showed the data held it.
TEST_F(ObjectOccluderAttributesTest, ACountTheSectionCannotHoldIsRefusedBeforeAnythingIsAllocated)
{
    // iCount is what the record claims, iTrianglesWritten what follows it, and iLoaded how many
    // triangles the occluder should end up with.
    struct Case
    {
        uint32 iCount;
        uint32 iTrianglesWritten;
        uint32 iLoaded;
    };
    // A count of 2 needs 72 bytes where 36 follow. 0x80000000 times 36 is a multiple of 2^32, so a
    // product kept in 32 bits would be 0 and would seem to fit even the empty section.
    for (const Case& test : {Case{1, 1, 1}, Case{2, 1, 0}, Case{0xFFFFFFFF, 1, 0}, Case{0x80000000, 0, 0}})
    {
        WriteFile("Records/occluder", [&](File& file) {
            file.BeginWriteSection();
            file << test.iCount;
            for (uint32 i = 0; i < test.iTrianglesWritten; ++i)
                file << Vector3(1.0f, 0.0f, 0.0f) << Vector3(0.0f, 1.0f, 0.0f) << Vector3(0.0f, 0.0f, 1.0f);
            file.EndWriteSection();
        });
        ObjectOccluderAttributes occluder;
        // Taken after the occluder is constructed and before the load, so the comparison below
        // covers the load.
        const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagNone);
        LogRecorder log;
        // A refused count does not fail the load: the occluder stays empty and one message is
        // logged.
        EXPECT_TRUE(LoadRecord(occluder));
        EXPECT_EQ(occluder.GetTriangleCount(), test.iLoaded) << test.iCount;
        EXPECT_EQ(LogRecorder::CountBeginningWith("Occluder section holds"), test.iLoaded ? 0u : 1u) << test.iCount;
        if (!test.iLoaded)
        {
            EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagNone), allocations);
        }
    }

    // A section that claims more bytes than the data holds vouches only for those there.
    WriteFile("Records/occluder", [](File& file) { file << uint32(0xFFFFFFFF) << uint32(1000) << Vector3(1.0f, 2.0f, 3.0f); });
    ObjectOccluderAttributes occluder;
    LogRecorder log;
    EXPECT_TRUE(LoadRecord(occluder));
    EXPECT_EQ(occluder.GetTriangleCount(), 0u);
    // The 16 bytes are those really present after the size: the count's 4 and one vector's 12. A
    // thousand triangles would need 36000.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Occluder section holds 16 bytes, too few for 1000 triangles"), 1u);
}

TEST_F(ObjectOccluderAttributesTest, ACopyTakesTheTrianglesAndTheBox)
{
    Object* source = New(Object::kTypeOccluder);
    source->GetOccluderAttributes()->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 2.0f, 0.0f));
    source->GetOccluderAttributes()->ComputeLocalBox();
    // A triangle of its own beforehand, so the count of 1 after the copy shows that triangles are
    // replaced and not appended.
    pOccluder->AddTriangle(Vector3(5.0f, 5.0f, 5.0f), Vector3(6.0f, 6.0f, 6.0f), Vector3(7.0f, 7.0f, 7.0f));
    EXPECT_TRUE(pOccluder->Copy(source));
    EXPECT_EQ(pOccluder->GetTriangleCount(), 1u);
    ExpectBox(pOccluder->GetLocalBox(), Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 1.0f));
    // Without occluder attributes on the source: no triangles, the box unchanged.
    EXPECT_TRUE(pOccluder->Copy(New()));
    EXPECT_EQ(pOccluder->GetTriangleCount(), 0u);
    ExpectBox(pOccluder->GetLocalBox(), Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 1.0f));
}
}
}
