#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

// A projector, a camera without projector attributes, and the mask bits set and read through both faces.
class AIScriptAPI_ProjectorTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ProjectorTest() : ScriptPackageTest(AIScriptAPI_Projector::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pSpot = New(Object::kTypeProjector);
        pEye = New(Object::kTypeCamera);
        SetGlobal("hSpot", pSpot);
        SetGlobal("hEye", pEye);
    }

    uint16 Mask() const { return pSpot->GetProjectorAttributes()->GetClipMask(); }
    void SetMask(uint16 mask) { pSpot->GetProjectorAttributes()->SetClipMask(mask); }

    // One call through the face chosen, on the projector, with the bit as a number.
    Values Set(bool native, uint32 bit, bool value)
    {
        return native ? RunNative("setClipMaskBit", {H(pSpot), Number(float(bit)), Boolean(value)})
                      : RunLua("projector.setClipMaskBit ( hSpot, " + std::to_string(bit) + (value ? ", true )" : ", false )"));
    }
    Values Get(bool native, uint32 bit)
    {
        return native ? RunNative("getClipMaskBit", {H(pSpot), Number(float(bit))})
                      : RunLua("projector.getClipMaskBit ( hSpot, " + std::to_string(bit) + " )");
    }

    Object* pSpot = nullptr;
    Object* pEye = nullptr;
};

TEST_F(AIScriptAPI_ProjectorTest, ThePackageSitsBetweenPixelMapAndSceneWithItsTwoRecords)
{
    uint32 index = 0;
    while (AIScriptAPI::GetPackage(index) != &AIScriptAPI_Projector::GetInstance())
        ASSERT_LT(++index, AIScriptAPI::kPackageCount);
    EXPECT_STREQ(AIScriptAPI::GetPackageName(index - 1), "pixelmap");
    EXPECT_STREQ(AIScriptAPI::GetPackageName(index + 1), "scene");

    struct Record
    {
        const char* pName;
        const char* pResults;
        const char* pArguments;
        uint32 iNativeKey;
    };
    const Record records[] = {{"setClipMaskBit", "", "hObject, nBit, bValue", 0x3b4f53aau}, {"getClipMaskBit", "bValue", "hObject, nBit", 0x4451e0ddu}};
    ASSERT_EQ(rPackage.GetFunctionCount(), std::size(records));
    EXPECT_EQ(rPackage.GetInternalFunctionCount() + rPackage.GetDeprecatedFunctionCount(), 0u);
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    for (uint32 i = 0; i < std::size(records); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_STREQ(row->pName, records[i].pName);
        EXPECT_STREQ(row->pResults, records[i].pResults);
        EXPECT_STREQ(row->pArguments, records[i].pArguments);
        EXPECT_STREQ(row->pDescription, "");
        EXPECT_EQ(row->iFlags, 0u);
        EXPECT_EQ(row->iNativeKey, records[i].iNativeKey);
        EXPECT_EQ(table.Find(records[i].iNativeKey), row->pNativeCallback);
    }
}

// Each bit of a 32-bit number set and cleared on a mask of 1: the low 16 take effect, the others
// change nothing and read as false.
TEST_F(AIScriptAPI_ProjectorTest, EveryBitNumberSetsAndClearsOnlyItsOwnBitOfTheSixteen)
{
    for (bool native : {false, true})
        for (uint32 bit = 0; bit < 32; ++bit)
        {
            SCOPED_TRACE((native ? "native, bit " : "Lua, bit ") + std::to_string(bit));
            SetMask(0x1);
            const uint16 m = bit < 16 ? uint16(1u << bit) : uint16(0);
            EXPECT_EQ(Set(native, bit, true), Values{});
            EXPECT_EQ(Mask(), 0x1 | m);
            EXPECT_EQ(Get(native, bit), Values{m ? "true" : "false"});
            EXPECT_EQ(Set(native, bit, false), Values{});
            EXPECT_EQ(Mask(), 0x1 & ~m);
            EXPECT_EQ(Get(native, bit), Values{"false"});
        }
}

TEST_F(AIScriptAPI_ProjectorTest, BitNumbersAreReadByTheNumberRule)
{
    struct Case
    {
        const char* pLua;
        QelX::AIVariable oNative;
        uint16 iMask;
        const char* pGet;
    };
    const Case cases[] = {
        {"2.9", Number(2.9f), 0x5, "true"},
        {"-3", Number(-3.0f), 0x1, "true"},
        {"0/0", Number(std::nanf("")), 0x1, "true"},
        {"1e10", Number(1e10f), 0x1, "false"},
        {"32", Number(32.0f), 0x1, "false"},
        {"255", Number(255.0f), 0x1, "false"},
        {"256", Number(256.0f), 0x1, "false"},
        {"15", Number(15.0f), 0x8001, "true"},
        {"' 7 '", Text(" 7 "), 0x81, "true"},
        {"'7a'", Text("7a"), 0x1, "true"},
    };
    for (const Case& test : cases)
    {
        SetMask(0x1);
        RunLua(std::string("projector.setClipMaskBit ( hSpot, ") + test.pLua + ", true )");
        EXPECT_EQ(Mask(), test.iMask) << test.pLua;
        SetMask(0x1);
        RunNative("setClipMaskBit", {H(pSpot), test.oNative, Boolean(true)});
        EXPECT_EQ(Mask(), test.iMask) << test.pLua << " (native)";
        EXPECT_EQ(RunLua(std::string("projector.getClipMaskBit ( hSpot, ") + test.pLua + " )"), Values{test.pGet}) << test.pLua;
        EXPECT_EQ(RunNative("getClipMaskBit", {H(pSpot), test.oNative}), Values{test.pGet}) << test.pLua << " (native)";
    }
}

// Native: anything but nil and a false boolean is true; Lua: anything but nil and false.
TEST_F(AIScriptAPI_ProjectorTest, TheValueIsReadByTheBooleanRuleOfEachFace)
{
    const QelX::AIVariable none;
    SetMask(0x0);
    RunNative("setClipMaskBit", {H(pSpot), Number(4), Number(0)});
    EXPECT_EQ(Mask(), 0x10);
    RunNative("setClipMaskBit", {H(pSpot), Number(4), none});
    EXPECT_EQ(Mask(), 0x0);
    RunNative("setClipMaskBit", {H(pSpot), Number(3), Text("")});
    EXPECT_EQ(Mask(), 0x8);
    RunNative("setClipMaskBit", {H(pSpot), Number(3)});
    EXPECT_EQ(Mask(), 0x0) << "an absent input is nil";
    RunLua("projector.setClipMaskBit ( hSpot, 5, 0 )");
    EXPECT_EQ(Mask(), 0x20);
    RunLua("projector.setClipMaskBit ( hSpot, 5 )");
    EXPECT_EQ(Mask(), 0x0);
    // With no bit left the projector reaches no mesh, until one is set again.
    ExpectBothFaces({{"projector.getClipMaskBit ( hSpot, 0 )", "getClipMaskBit", {H(pSpot), Number(0)}, {"false"}}});
}

TEST_F(AIScriptAPI_ProjectorTest, WithoutAProjectorNothingChangesAndEveryBitIsFalse)
{
    const QelX::AIVariable none;
    SetMask(0x3);
    ExpectBothFaces({
        {"projector.getClipMaskBit ( hSpot, 1 )", "getClipMaskBit", {H(pSpot), Number(1)}, {"true"}},
        {"projector.getClipMaskBit ( hEye, 0 )", "getClipMaskBit", {H(pEye), Number(0)}, {"false"}},
        {"projector.setClipMaskBit ( hEye, 2, true )", "setClipMaskBit", {H(pEye), Number(2), Boolean(true)}, {}},
        {"projector.getClipMaskBit ( hEye, 2 )", "getClipMaskBit", {H(pEye), Number(2)}, {"false"}},
        {"projector.getClipMaskBit ( nil, 0 )", "getClipMaskBit", {none, Number(0)}, {"false"}},
        {"projector.getClipMaskBit ( )", "getClipMaskBit", {}, {"false"}},
        {"projector.setClipMaskBit ( nil, 0, false )", "setClipMaskBit", {none, Number(0), Boolean(false)}, {}},
    });
    // A number, or a handle past the table, designates nothing either.
    EXPECT_EQ(RunNative("getClipMaskBit", {Number(1), Number(0)}), Values{"false"});
    EXPECT_EQ(RunNative("getClipMaskBit", {Testing::Handle(999), Number(0)}), Values{"false"});
    RunNative("setClipMaskBit", {Native(QelX::AIVariable::kTypeNumber, Handle(pSpot)), Number(0), Boolean(false)});
    EXPECT_EQ(Mask(), 0x3);
    EXPECT_FALSE(pEye->HasType(Object::kTypeProjector));

    // One output on every path, a boolean false where there is no target.
    int written = 0;
    QelX::AIVariable bad = Testing::Handle(999);
    RunNative("getClipMaskBit", {bad, Number(0)}, &written);
    EXPECT_EQ(written, 1);
    RunNative("setClipMaskBit", {bad, Number(0), Boolean(true)}, &written);
    EXPECT_EQ(written, 0);
    RunNative("getClipMaskBit", {H(pSpot), Number(0)}, &written);
    EXPECT_EQ(written, 1);

    // Attributes made again start at 1.
    pSpot->DestroyAttributes(Object::kTypeProjector, true);
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( hSpot, 1 )"), Values{"false"});
    pSpot->CreateAttributes(Object::kTypeProjector, true);
    EXPECT_EQ(Mask(), 0x1);
}
}
}
