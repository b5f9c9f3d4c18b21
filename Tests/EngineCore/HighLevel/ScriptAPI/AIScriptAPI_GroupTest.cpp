/*
 * Checks the script functions that count an object's children and hand one out by index. The test
 * starts from a freshly built group with two children, and a table of calls then gives each call's
 * expected results, with NameOf turning returned pointers into the short names used there. The
 * calls also cover odd indices and targets that are no object.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Group.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// A group of "left" and "right", and a lone "rock".
class AIScriptAPI_GroupTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_GroupTest() : ScriptPackageTest(AIScriptAPI_Group::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGroup = New();
        pLeft = New();
        pRight = New();
        pRock = New(Object::kTypeLight);
        Attach(pGroup, pLeft);
        Attach(pGroup, pRight);
    }

    std::string NameOf(const void* target) const override
    {
        return target == pLeft ? "left" : target == pRight ? "right" : target == pGroup ? "group" : "handle";
    }

    Object* pGroup = nullptr;
    Object* pLeft = nullptr;
    Object* pRight = nullptr;
    Object* pRock = nullptr;
};

TEST_F(AIScriptAPI_GroupTest, ChildrenByIndexEachCallANewHandle)
{
    const QelX::AIVariable group = H(pGroup), rock = H(pRock), none{};
    // This handle carries the group's own address under the scene kind, so a count of 0 shows that
    // the kind decides and not the pointer.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pGroup));
    // Indices are cut to whole numbers, 1.7 to 1; -1 gives the first child, and 2, past the end,
    // gives nil. A plain number equal to the group's handle is no handle.
    ExpectSequence({{"getSubObjectCount", {group}, {"2"}},
                    {"getSubObjectAt", {group, Number(0)}, {"left"}},
                    {"getSubObjectAt", {group, Number(1.7f)}, {"right"}},
                    {"getSubObjectAt", {group, Number(-1)}, {"left"}},
                    {"getSubObjectAt", {group, Number(2)}, {"nil"}},
                    {"getSubObjectAt", {group, Text(" 1 ")}, {"right"}},
                    {"getSubObjectCount", {rock}, {"0"}},
                    {"getSubObjectAt", {rock, Number(0)}, {"nil"}},
                    {"getSubObjectCount", {none}, {"0"}},
                    {"getSubObjectAt", {none, Number(0)}, {"nil"}},
                    {"getSubObjectCount", {scene}, {"0"}},
                    {"getSubObjectAt", {scene, Number(0)}, {"nil"}},
                    {"getSubObjectCount", {Number(float(group.iHandle))}, {"0"}}});

    // A child handed out again gets an entry of its own.
    const uint32 before = oHandles.GetCount();
    RunNative("getSubObjectAt", {group, Number(0)});
    RunLua(LuaCallOf("getSubObjectAt", {group, Number(0)}));
    EXPECT_EQ(oHandles.GetCount(), before + 2);
}
}
}
