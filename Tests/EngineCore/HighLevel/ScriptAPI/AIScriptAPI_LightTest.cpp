/*
 * Checks the light package's function table, then runs its functions through two faces, Lua text
 * and the native callbacks, against one light object. A test brings the light to a known state,
 * calls setters and getters through a face, and compares the returned texts and often the light's
 * own attributes as well. What a setter writes stays on the light for later calls, so a run that
 * counts on the defaults has to call Renew first. The last test passes values that are not a
 * light's handle and expects fixed failure values and an untouched light.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"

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
using L = ObjectLightAttributes;

// "Lamp" is a new light, made again for each face; "Eye" a camera without light attributes.
class AIScriptAPI_LightTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_LightTest() : ScriptPackageTest(AIScriptAPI_Light::GetInstance()) {}

    void SetUp() override
    {
        // The base goes first because New, H and SetGlobal below are its helpers and work on what
        // it sets up.
        ScriptPackageTest::SetUp();
        pLamp = New(Object::kTypeLight);
        pEye = New(Object::kTypeCamera);
        // The handles are taken once per test. Renew replaces only the attributes and keeps the
        // object, so these handles and the global stay good across it.
        oLamp = H(pLamp);
        oEye = H(pEye);
        // Lua text written out by hand, such as "light.getType ( hLamp )", reaches the light
        // through this global.
        SetGlobal("hLamp", pLamp);
    }

    void Renew()
    {
        // The old attributes must go before new ones are made, so that flags, colour, mask and
        // rectangle are back at their defaults.
        pLamp->DestroyAttributes(Object::kTypeLight, true);
        pLamp->CreateAttributes(Object::kTypeLight, true);
    }
    // Looked up on each call because Renew destroys the attributes; a pointer kept from before a
    // Renew must not be used after it.
    L* Lamp() const { return pLamp->GetLightAttributes(); }
    // Packs the four colour bytes with red highest and alpha lowest, so 10, 20, 30, 255 reads as
    // 0x0A141EFF and one comparison covers all four.
    uint32 ColorWord() const
    {
        const uint8* c = Lamp()->GetColor();
        return uint32(c[0]) << 24 | uint32(c[1]) << 16 | uint32(c[2]) << 8 | c[3];
    }

    Object* pLamp = nullptr;
    Object* pEye = nullptr;
    QelX::AIVariable oLamp, oEye;
};

TEST_F(AIScriptAPI_LightTest, ThePackageSitsBetweenInputAndLogWithItsRecords)
{
    ExpectRegisteredBetween("input", "log");
    struct Record
    {
        const char* pName;
        const char* pResults;
        const char* pArguments;
    };
    // The order counts: the loop below compares row i of the package with entry i here. An empty
    // results text marks a function that returns nothing.
    const Record records[] = {{"getType", "kType", "hObject"},
                              {"isDynamic", "bYes", "hObject"},
                              {"setDynamic", "", "hObject, bDynamic"},
                              {"isActive", "bYes", "hObject"},
                              {"setActive", "", "hObject, bActive"},
                              {"setColor", "", "hObject, nRed, nGreen, nBlue"},
                              {"getColor", "r, g, b", "hObject"},
                              {"setClipMaskBit", "", "hObject, nBit, bValue"},
                              {"getClipMaskBit", "bValue", "hObject, nBit"},
                              {"setDynamicShadowsViewSpaceClipRectangle", "", "hObject, nMinX, nMinY, nMaxX, nMaxY"},
                              {"getDynamicShadowsViewSpaceClipRectangle", "nMinX, nMinY, nMaxX, nMaxY", "hObject"}};
    // This stops the test on a mismatch, since the loop would otherwise ask the package for rows
    // it may not have.
    ASSERT_EQ(rPackage.GetFunctionCount(), std::size(records));
    EXPECT_EQ(rPackage.GetInternalFunctionCount() + rPackage.GetDeprecatedFunctionCount() + rPackage.GetNativeOnlyFunctionCount(), 0u);
    EXPECT_EQ(ExpectPublicRowsRegistered(), std::size(records));
    for (uint32 i = 0; i < std::size(records); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_STREQ(row->pName, records[i].pName);
        EXPECT_STREQ(row->pResults, records[i].pResults);
        EXPECT_STREQ(row->pArguments, records[i].pArguments);
    }
    ASSERT_EQ(rPackage.GetConstantCount(), 2u);
    EXPECT_STREQ(rPackage.GetConstantAt(0)->pName, "kTypePoint");
    EXPECT_EQ(rPackage.GetConstantAt(0)->fValue, 1.0f);
    EXPECT_STREQ(rPackage.GetConstantAt(1)->pName, "kTypeDirectional");
    EXPECT_EQ(rPackage.GetConstantAt(1)->fValue, 2.0f);
}

TEST_F(AIScriptAPI_LightTest, ANewLightIsAnInactiveStaticWhiteDirectionalLightOfMaskOne)
{
    // Each entry is a function, its arguments and the texts it must return. The closing lambda
    // makes the light new, so what one face did cannot reach the other.
    ExpectSequence({{"getType", {oLamp}, {"2"}},
                    {"isDynamic", {oLamp}, {"false"}},
                    {"isActive", {oLamp}, {"false"}},
                    {"getColor", {oLamp}, {"1", "1", "1"}},
                    {"getClipMaskBit", {oLamp, Number(0)}, {"true"}},
                    {"getClipMaskBit", {oLamp, Number(1)}, {"false"}},
                    {"getDynamicShadowsViewSpaceClipRectangle", {oLamp}, {"-1", "-1", "1", "1"}}},
                   [this] { Renew(); });
    // The package has no function to set the kind, so the test sets it on the attributes. The 1
    // and 2 read here are the values of kTypePoint and kTypeDirectional.
    Lamp()->SetKind(L::kKindPoint);
    ExpectBothFaces({{"light.getType ( hLamp )", "getType", {oLamp}, {"1"}}});
}

// Dynamic and active are two bits of the flags; the others stay as they are.
TEST_F(AIScriptAPI_LightTest, TheSwitchesSetAndClearTheirOwnFlagBits)
{
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        Renew();
        // A bit that neither switch owns is set beforehand; a setter that wrote the whole flag
        // word instead of its own bit would lose it.
        Lamp()->SetFlags(L::kFlagExtraValues);
        const auto run = [&](const char* function, const std::vector<QelX::AIVariable>& arguments) {
            return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
        };
        EXPECT_EQ(run("setDynamic", {oLamp, Boolean(true)}), Values{});
        EXPECT_EQ(Lamp()->GetFlags(), L::kFlagExtraValues | L::kFlagDynamic);
        // The number 0 switches the light on: 0 is true in Lua, and the native face has to agree.
        EXPECT_EQ(run("setActive", {oLamp, Number(0)}), Values{});
        EXPECT_EQ(Lamp()->GetFlags(), L::kFlagExtraValues | L::kFlagDynamic | L::kFlagActive);
        EXPECT_EQ(run("isDynamic", {oLamp}), Values{"true"});
        EXPECT_EQ(run("isActive", {oLamp}), Values{"true"});
        EXPECT_EQ(run("setDynamic", {oLamp, Boolean(false)}), Values{});
        EXPECT_EQ(Lamp()->GetFlags(), L::kFlagExtraValues | L::kFlagActive);
        // With its value left out the setter reads false and clears the bit.
        EXPECT_EQ(run("setActive", {oLamp}), Values{});
        EXPECT_EQ(Lamp()->GetFlags(), L::kFlagExtraValues);
        EXPECT_EQ(run("isDynamic", {oLamp}), Values{"false"});
        EXPECT_EQ(run("isActive", {oLamp}), Values{"false"});
    }
}

// Each component times 255, truncated and kept within 0..255; alpha always opaque.
TEST_F(AIScriptAPI_LightTest, ColoursAreStoredAsOpaqueBytes)
{
    struct Case
    {
        std::vector<QelX::AIVariable> aGiven;
        uint32 iWord;
        Values aRead;
    };
    // The words are RRGGBBAA. For example 0.5 * 255 = 127.5 is cut to 127, which is 0x7F, and
    // reads back as 127 / 255 = 0.498; 0.25 gives 63.75, so 0x3F and 0.247. NaN and components
    // left out become 0, and a numeric text counts as its number.
    const Case cases[] = {
        {{Number(1), Number(0.5f), Number(0)}, 0xFF7F00FF, {"1", "0.498", "0"}},
        {{Number(1), Number(0.5f), Number(2)}, 0xFF7FFFFF, {"1", "0.498", "1"}},
        {{Number(2), Number(-1), Number(-0.2f)}, 0xFF0000FF, {"1", "0", "0"}},
        {{Number(0.25f), Number(std::nanf("")), Number(1.0f / 255.0f)}, 0x3F0001FF, {"0.247", "0", "0.004"}},
        {{Text("0.5"), Number(1e30f), Number(-1e30f)}, 0x7FFF00FF, {"0.498", "1", "0"}},
        {{Number(0.1f)}, 0x190000FF, {"0.098", "0", "0"}},
    };
    for (bool native : {false, true})
        for (const Case& test : cases)
        {
            // A new light is white, so in the last case a setter that skipped the missing green
            // and blue would leave 0xFF there and fail.
            Renew();
            std::vector<QelX::AIVariable> arguments{oLamp};
            arguments.insert(arguments.end(), test.aGiven.begin(), test.aGiven.end());
            native ? RunNative("setColor", arguments) : RunLua(LuaCallOf("setColor", arguments));
            EXPECT_EQ(ColorWord(), test.iWord) << (native ? "native " : "") << LuaCallOf("setColor", arguments);
            EXPECT_EQ(native ? RunNative("getColor", {oLamp}) : RunLua(LuaCallOf("getColor", {oLamp})), test.aRead);
        }
    // 127 / 255 exactly as the unit gives it.
    Lamp()->SetColor(127, 0, 255, 0);
    // The alpha of 0 set above does not show: getColor returns red, green and blue only.
    EXPECT_EQ(RunNative("getColor", {oLamp}), (Values{"0.498", "0", "1"}));
    // An empty stack puts the first result at index 1, where it is read below.
    lua_settop(pState, 0);
    ASSERT_EQ(luaL_dostring(pState, ("return " + LuaCallOf("getColor", {oLamp})).c_str()), 0);
    // The other checks compare short texts such as "0.498"; this one takes the raw number from the
    // stack and so sees the whole float.
    EXPECT_FLOAT_EQ(float(lua_tonumber(pState, 1)), 127.0f * 0.003921569f);
    lua_settop(pState, 0);
}

// Bit numbers are read whole; only 0 to 15 name a bit of the mask. From a mask of 1, each number is
// set, read and cleared.
TEST_F(AIScriptAPI_LightTest, ClipMaskBitsAreNamedByTheirWholeNumber)
{
    struct Case
    {
        QelX::AIVariable oBit;
        uint16 iBit;
    };
    // Numbers past 15 must not wrap round to a real bit: 20 would become 4 modulo 16, 259 would
    // become 3 in a byte, and 65541 would become 5 in 16 bits. Negative numbers and NaN read as 0
    // and so name bit 0, while 2.9 is cut to 2.
    const Case cases[] = {{Number(3), 0x8},          {Number(0), 0x1},     {Number(15), 0x8000}, {Number(16), 0},         {Number(20), 0},
                          {Number(31), 0},           {Number(32), 0},      {Number(255), 0},     {Number(256), 0},        {Number(259), 0},
                          {Number(-3), 0x1},         {Number(2.9f), 0x4},  {Number(1e10f), 0},   {Number(std::nanf("")), 0x1},
                          {Text("7"), 0x80},         {Number(65541), 0}};
    for (bool native : {false, true})
        for (const Case& test : cases)
        {
            Renew();
            const auto run = [&](const char* function, const std::vector<QelX::AIVariable>& arguments) {
                return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
            };
            const std::string lua = LuaCallOf("setClipMaskBit", {oLamp, test.oBit, Boolean(true)});
            run("setClipMaskBit", {oLamp, test.oBit, Boolean(true)});
            // Number 3 gives 0x1 | 0x8 = 0x9. A number that names no bit has iBit 0, so the mask
            // must still be 0x1.
            EXPECT_EQ(Lamp()->GetClipMask(), 0x1 | test.iBit) << (native ? "native " : "") << lua;
            EXPECT_EQ(run("getClipMaskBit", {oLamp, test.oBit}), Values{test.iBit ? "true" : "false"}) << lua;
            run("setClipMaskBit", {oLamp, test.oBit, Boolean(false)});
            // Clearing leaves the starting bit alone unless the number named bit 0, in which case
            // the mask ends at 0.
            EXPECT_EQ(Lamp()->GetClipMask(), 0x1 & ~test.iBit) << lua;
        }
}

TEST_F(AIScriptAPI_LightTest, TheShadowRectangleIsKeptAsGiven)
{
    // Nothing is sorted or clamped: the first rectangle has a maximum x of -2 below its minimum x
    // of 0.5, and the second reaches far outside -1 to 1.
    ExpectSequence({{"setDynamicShadowsViewSpaceClipRectangle", {oLamp, Number(0.5f), Number(-0.25f), Number(-2), Number(3)}, {}},
                    {"getDynamicShadowsViewSpaceClipRectangle", {oLamp}, {"0.5", "-0.25", "-2", "3"}},
                    {"setDynamicShadowsViewSpaceClipRectangle", {oLamp, Number(-100), Number(-1e6f), Number(100), Number(1e6f)}, {}},
                    {"getDynamicShadowsViewSpaceClipRectangle", {oLamp}, {"-100", "-1e+06", "100", "1e+06"}}},
                   [this] { Renew(); });
    EXPECT_EQ(Lamp()->GetShadowClipRectangle()[0], -100.0f);
    EXPECT_EQ(Lamp()->GetShadowClipRectangle()[3], 1e6f);
}

// A camera, no object, a number, a handle of another kind or past the table: the failure values with
// their full count, getType's nil included, and no light made or changed.
TEST_F(AIScriptAPI_LightTest, WithoutALightGettersGiveTheirFailureValuesAndSettersDoNothing)
{
    const QelX::AIVariable none{};
    // The handle has the scene kind but points at the lamp itself, so a function that ignored the
    // kind would reach the light and be caught by the checks below.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pLamp));
    // A colour that is neither the default white nor the black that a failing getColor returns.
    Lamp()->SetColor(10, 20, 30, 255);
    // The fourth value is the lamp's own handle as a plain number, which must not pass for a
    // handle.
    for (const QelX::AIVariable& object : {oEye, none, scene, Number(float(oLamp.iHandle)), Testing::Handle(999)})
        ExpectSequence({{"getType", {object}, {"nil"}},
                        {"isDynamic", {object}, {"false"}},
                        {"setDynamic", {object, Boolean(true)}, {}},
                        {"isActive", {object}, {"false"}},
                        {"setActive", {object, Boolean(true)}, {}},
                        {"setColor", {object, Number(1), Number(1), Number(1)}, {}},
                        {"getColor", {object}, {"0", "0", "0"}},
                        {"setClipMaskBit", {object, Number(2), Boolean(true)}, {}},
                        {"getClipMaskBit", {object, Number(0)}, {"false"}},
                        {"setDynamicShadowsViewSpaceClipRectangle", {object, Number(0), Number(0), Number(0), Number(0)}, {}},
                        {"getDynamicShadowsViewSpaceClipRectangle", {object}, {"-1", "-1", "1", "1"}}});
    // A setter must not give the camera light attributes just to have somewhere to write.
    EXPECT_FALSE(pEye->HasType(Object::kTypeLight));
    EXPECT_EQ(ColorWord(), 0x0A141EFFu);
    EXPECT_EQ(Lamp()->GetFlags(), 0u);
    EXPECT_EQ(Lamp()->GetClipMask(), 0x1);
    // The refused rectangles were all zeros, so a maximum x still at its default of 1 shows that
    // none was stored.
    EXPECT_EQ(Lamp()->GetShadowClipRectangle()[2], 1.0f);

    // Counts the results the callback reports: a nil still counts as one, and a setter reports
    // none.
    int written = 0;
    RunNative("getType", {oEye}, &written);
    EXPECT_EQ(written, 1);
    RunNative("getDynamicShadowsViewSpaceClipRectangle", {oEye}, &written);
    EXPECT_EQ(written, 4);
    RunNative("setColor", {oEye, Number(1), Number(1), Number(1)}, &written);
    EXPECT_EQ(written, 0);
}
}
}
