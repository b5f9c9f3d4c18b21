/*
 * Checks the projector script package: its list of functions and constants, the light settings,
 * the map and its movie, and the bits of the clip mask. Settings and maps run through the Lua and
 * native callbacks, while the mask functions have no native callback and are called from Lua. The
 * fixture holds a projector and a camera, known to Lua as hSpot and hEye, and tests compare what
 * scripts read with the projector's attributes. Tests that run both faces bring the projector back
 * to a known state between them.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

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
        // The objects below are made with the base's helpers, so its own set-up has to come first.
        ScriptPackageTest::SetUp();
        pSpot = New(Object::kTypeProjector);
        pEye = New(Object::kTypeCamera);
        SetGlobal("hSpot", pSpot);
        SetGlobal("hEye", pEye);
        // The same projector as hSpot, in the form that argument lists need; the Lua snippets
        // written by hand use the global.
        oSpot = H(pSpot);
    }

    // Looks the attributes up at each call instead of keeping a pointer, because some tests
    // destroy and remake them. The projector must have its attributes at that moment.
    uint16 Mask() const { return pSpot->GetProjectorAttributes()->GetClipMask(); }
    void SetMask(uint16 mask) { pSpot->GetProjectorAttributes()->SetClipMask(mask); }

    // One call through the face chosen, on the projector, with the bit as a number.
    Values Set(uint32 bit, bool value) { return RunLua("projector.setClipMaskBit ( hSpot, " + std::to_string(bit) + (value ? ", true )" : ", false )")); }
    // The answer comes back as text, "true" or "false", in a list of one.
    Values Get(uint32 bit) { return RunLua("projector.getClipMaskBit ( hSpot, " + std::to_string(bit) + " )"); }
    // A new projector attribute set on the spot.
    void ResetSpot()
    {
        // Replaces the attributes and keeps the object, so hSpot and oSpot stay valid while all
        // settings return to their defaults.
        pSpot->DestroyAttributes(Object::kTypeProjector, true);
        pSpot->CreateAttributes(Object::kTypeProjector, true);
    }

    Object* pSpot = nullptr;
    // A valid object without projector attributes, used to show that calls on it change nothing.
    Object* pEye = nullptr;
    QelX::AIVariable oSpot;
};

// Rows and constants are compared by position, so their order in the package matters as well as
// their content.
TEST_F(AIScriptAPI_ProjectorTest, ThePackageSitsBetweenPixelMapAndSceneWithItsRecords)
{
    ExpectRegisteredBetween("pixelmap", "scene");
    struct Record
    {
        // What a row must declare: its name, the names of its results and arguments as listed for
        // scripts, and whether it has a native callback.
        const char* pName;
        const char* pResults;
        const char* pArguments;
        bool bNative;
    };
    const Record records[] = {{"setColor", "", "hObject, nRed, nGreen, nBlue", true},
                              {"getColor", "r, g, b", "hObject", true},
                              {"setOpacity", "", "hObject, nOpacity", true},
                              {"getOpacity", "nOpacity", "hObject", true},
                              {"setFieldOfView", "", "hObject, nAngle", true},
                              {"getFieldOfView", "nAngle", "hObject", true},
                              {"setMinClipDistance", "", "hObject, nDistance", true},
                              {"getMinClipDistance", "nDistance", "hObject", true},
                              {"setMaxClipDistance", "", "hObject, nDistance", true},
                              {"getMaxClipDistance", "nDistance", "hObject", true},
                              {"setMap", "", "hObject, sMapName, kMapType", true},
                              {"playMapMovie", "", "hObject", true},
                              {"pauseMapMovie", "", "hObject", true},
                              {"stopMapMovie", "", "hObject", true},
                              {"setClipMaskBit", "", "hObject, nBit, bValue", false},
                              {"getClipMaskBit", "bValue", "hObject, nBit", false}};
    // Fatal, because the loop below reads the package at each index of the expected table.
    ASSERT_EQ(rPackage.GetFunctionCount(), std::size(records));
    // The three counts are unsigned, so a sum of 0 means that each list is empty.
    EXPECT_EQ(rPackage.GetInternalFunctionCount() + rPackage.GetDeprecatedFunctionCount() + rPackage.GetNativeOnlyFunctionCount(), 0u);
    // 16 records less the two mask functions leaves 14.
    EXPECT_EQ(ExpectPublicRowsRegistered(), std::size(records) - 2);
    for (uint32 i = 0; i < std::size(records); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        EXPECT_STREQ(row->pName, records[i].pName);
        EXPECT_STREQ(row->pResults, records[i].pResults);
        EXPECT_STREQ(row->pArguments, records[i].pArguments);
        EXPECT_EQ(row->pNativeCallback != nullptr, records[i].bNative) << row->pName;
    }
    // A plug-in asking for the mask functions finds nothing.
    const AIScriptAPI registry;
    // The registry is declared before the table because the table is given its address.
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("projector", "setClipMaskBit")), nullptr);
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("projector", "getClipMaskBit")), nullptr);
    // The movie kind, 4, stands after the pixel map kind, 5: the package's order is not the
    // numeric order.
    const std::pair<const char*, float> constants[] = {
        {"kMapTypeTexture", 1}, {"kMapTypeTextureClip", 2}, {"kMapTypeRenderMap", 3}, {"kMapTypePixelMap", 5}, {"kMapTypeMovie", 4}};
    ASSERT_EQ(rPackage.GetConstantCount(), std::size(constants));
    for (uint32 i = 0; i < std::size(constants); ++i)
    {
        EXPECT_STREQ(rPackage.GetConstantAt(i)->pName, constants[i].first);
        EXPECT_EQ(rPackage.GetConstantAt(i)->fValue, constants[i].second);
    }
}

// Each setting through both faces, each face on a projector of its own.
TEST_F(AIScriptAPI_ProjectorTest, SettingsAreKeptWithinTheirLimitsThroughBothFaces)
{
    // Colours are kept in steps of 1/255: 0.5 is stored as 127 and reads back as 127 / 255 =
    // 0.498, while 0.2 is exactly 51 / 255. Colour and opacity are limited to 0 to 1, and the
    // field of view to 0.057 to 360. The near distance cannot go below 0.001, but the two
    // distances are not held in order: a near of 2 and a far of 1 are both kept. The function at
    // the end remakes the attributes, so the second face starts from the defaults again.
    ExpectSequence(
        {
            {"getColor", {oSpot}, {"0.498", "0.498", "0.498"}},
            {"getOpacity", {oSpot}, {"1"}},
            {"setColor", {oSpot, Number(1), Number(0.5f), Number(0)}, {}},
            {"getColor", {oSpot}, {"1", "0.498", "0"}},
            {"getOpacity", {oSpot}, {"1"}},
            {"setOpacity", {oSpot, Number(-0.5f)}, {}},
            {"getOpacity", {oSpot}, {"0"}},
            {"getColor", {oSpot}, {"1", "0.498", "0"}},
            {"setOpacity", {oSpot, Number(2)}, {}},
            {"getOpacity", {oSpot}, {"1"}},
            {"setColor", {oSpot, Number(-1), Number(7), Text(" 0.2 ")}, {}},
            {"getColor", {oSpot}, {"0", "1", "0.2"}},
            {"getFieldOfView", {oSpot}, {"30"}},
            {"setFieldOfView", {oSpot, Number(0)}, {}},
            {"getFieldOfView", {oSpot}, {"0.057"}},
            {"setFieldOfView", {oSpot, Number(720)}, {}},
            {"getFieldOfView", {oSpot}, {"360"}},
            {"setFieldOfView", {oSpot, Number(45)}, {}},
            {"getFieldOfView", {oSpot}, {"45"}},
            {"getMinClipDistance", {oSpot}, {"0.1"}},
            {"getMaxClipDistance", {oSpot}, {"50"}},
            {"setMinClipDistance", {oSpot, Number(0)}, {}},
            {"getMinClipDistance", {oSpot}, {"0.001"}},
            {"setMinClipDistance", {oSpot, Number(2)}, {}},
            {"setMaxClipDistance", {oSpot, Number(1)}, {}},
            {"getMinClipDistance", {oSpot}, {"2"}},
            {"getMaxClipDistance", {oSpot}, {"1"}},
        },
        [this] { ResetSpot(); });
}

// Without a projector a setter changes nothing and every getter gives 0.
TEST_F(AIScriptAPI_ProjectorTest, WithoutAProjectorEveryGetterGivesZero)
{
    const QelX::AIVariable none{};
    // The four targets fail for different reasons: an object of another type, nil, a plain number,
    // and a handle value that was not obtained from any object here.
    for (const QelX::AIVariable& target : {H(pEye), none, Number(1), Testing::Handle(999)})
        ExpectSequence({
            {"setColor", {target, Number(1), Number(1), Number(1)}, {}},
            {"getColor", {target}, {"0", "0", "0"}},
            {"setOpacity", {target, Number(1)}, {}},
            {"getOpacity", {target}, {"0"}},
            {"setFieldOfView", {target, Number(10)}, {}},
            {"getFieldOfView", {target}, {"0"}},
            {"getMinClipDistance", {target}, {"0"}},
            {"getMaxClipDistance", {target}, {"0"}},
            {"setMap", {target, Text("Maps/Spot"), Number(1)}, {}},
        });
    // The setters must not have given the camera projector attributes along the way.
    EXPECT_FALSE(pEye->HasType(Object::kTypeProjector));
}

// Maps by name and kind: found ones replace the map of any kind, unknown ones and kinds leave it,
// an empty name clears it.
TEST_F(AIScriptAPI_ProjectorTest, MapsAreFoundByNameAndKind)
{
    ResourceFactory* factory = pKernel->GetResourceFactory();
    Resource* texture = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Maps/Spot", String());
    Resource* pixels = factory->CreateRegisteredResource(GFXPixelMap::kResourceType, "Maps/Canvas", String());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(pixels, nullptr);
    // The count before the projector holds the texture; later counts are compared with it, so the
    // test does not depend on how many holders there were at the start.
    const uint32 textureHeld = texture->GetReferenceCount();
    // The pointer stays valid throughout, because this test changes the map and does not remake
    // the attributes.
    const ObjectProjectorAttributes* spot = pSpot->GetProjectorAttributes();
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // Sends one name and kind through the face of the current pass. Nothing is returned, so
        // the checks read the attributes instead.
        const auto setMap = [&](QelX::AIVariable name, QelX::AIVariable kind) {
            const std::vector<QelX::AIVariable> arguments{oSpot, name, kind};
            RunFace(native, LuaCallOf("setMap", arguments).c_str(), "setMap", arguments);
        };
        setMap(Text("Maps/Spot"), Number(1));
        EXPECT_EQ(spot->GetMap(), texture);
        EXPECT_EQ(spot->GetMapKind(), ObjectProjectorAttributes::kMapTexture);
        // 1.9 is read as kind 1, so the same texture is set again. The count must stay one above
        // the start: setting a map twice may not take a second reference.
        setMap(Text("Maps/Spot"), Number(1.9f));
        EXPECT_EQ(texture->GetReferenceCount(), textureHeld + 1);
        // 6 and 0 are not map kinds, and the third call names a pixel map that does not exist.
        // After all three the texture must still be in place.
        setMap(Text("Maps/Canvas"), Number(6));
        setMap(Text("Maps/Canvas"), Number(0));
        setMap(Text("Maps/Missing"), Number(5));
        EXPECT_EQ(spot->GetMap(), texture);
        setMap(Text("Maps/Canvas"), Number(5));
        EXPECT_EQ(spot->GetMap(), pixels);
        EXPECT_EQ(spot->GetMapKind(), ObjectProjectorAttributes::kMapPixelMap);
        // Replacing the texture by the pixel map gives back the projector's reference, so the
        // count is at its start value again.
        EXPECT_EQ(texture->GetReferenceCount(), textureHeld);
        // The name decides here: an empty one clears the map although kind 3 is not the kind of
        // the map in place. It also leaves the projector without a map, as the second pass needs
        // it.
        setMap(Text(""), Number(3));
        EXPECT_EQ(spot->GetMap(), nullptr);
        EXPECT_EQ(spot->GetMapKind(), ObjectProjectorAttributes::kMapNone);
    }
    // Gives back the references that came with creating the resources; the projector has let go of
    // both by now.
    texture->Release();
    pixels->Release();
}

// A movie map waits for its start; play, pause and stop reach it through both faces, and leave any
// other map alone.
TEST_F(AIScriptAPI_ProjectorTest, TheMapMovieIsPlayedPausedAndStopped)
{
    ResourceFactory* factory = pKernel->GetResourceFactory();
    Resource* texture = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Maps/Spot", String());
    MOVMovie* movie = static_cast<MOVMovie*>(factory->CreateRegisteredResource(MOVMovie::kResourceType, "Maps/Clip", String()));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(movie, nullptr);
    ObjectProjectorAttributes* spot = pSpot->GetProjectorAttributes();
    // Keeps just the paused and rewind flags, so other flags of the movie cannot disturb the
    // comparisons.
    const auto flags = [&] { return movie->GetFlags() & (MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending); };
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        const auto call = [&](const char* name, QelX::AIVariable target) {
            const std::vector<QelX::AIVariable> arguments{target};
            RunFace(native, LuaCallOf(name, arguments).c_str(), name, arguments);
        };
        // With a texture in place there is no movie to play, and the call must pass without
        // effect.
        spot->SetTextureMap(texture);
        call("playMapMovie", oSpot);
        spot->SetMovieMap(movie);
        // Puts the movie in a known state, paused with a rewind pending, so the second pass does
        // not depend on how the first one left it.
        movie->Stop();
        EXPECT_EQ(flags(), MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending);
        call("playMapMovie", oSpot);
        // Checks the paused flag alone; whether the rewind is still pending at this point is left
        // open.
        EXPECT_EQ(flags() & MOVMovie::kFlagPaused, 0u);
        call("pauseMapMovie", oSpot);
        EXPECT_EQ(flags() & MOVMovie::kFlagPaused, uint32(MOVMovie::kFlagPaused));
        // The camera has no projector, so the projector's movie must stay paused.
        call("playMapMovie", H(pEye));
        EXPECT_EQ(flags() & MOVMovie::kFlagPaused, uint32(MOVMovie::kFlagPaused));
        // Played again first, so that stop acts on a running movie and not on one that is already
        // paused.
        call("playMapMovie", oSpot);
        call("stopMapMovie", oSpot);
        EXPECT_EQ(flags(), MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending);
        // Makes the projector drop the movie, so each pass starts without a map and the test's own
        // references are the ones given back at the end.
        spot->ClearMap();
    }
    texture->Release();
    movie->Release();
}

// Each bit of a 32-bit number set and cleared on a mask of 1: the low 16 take effect, the others
// change nothing and read as false.
TEST_F(AIScriptAPI_ProjectorTest, EveryBitNumberSetsAndClearsOnlyItsOwnBitOfTheSixteen)
{
    for (uint32 bit = 0; bit < 32; ++bit)
        {
            SCOPED_TRACE("bit " + std::to_string(bit));
            // Bit 0 is set before each round, so a call that disturbs a bit other than its own
            // shows in the mask.
            SetMask(0x1);
            // The bit's own mask, or 0 from 16 upwards, so the same expectations cover both
            // halves. Bit 3 gives 8, so the mask goes to 0x9 and back to 0x1; bit 20 gives 0, so
            // the mask stays 0x1.
            const uint16 m = bit < 16 ? uint16(1u << bit) : uint16(0);
            EXPECT_EQ(Set(bit, true), Values{});
            EXPECT_EQ(Mask(), 0x1 | m);
            EXPECT_EQ(Get(bit), Values{m ? "true" : "false"});
            EXPECT_EQ(Set(bit, false), Values{});
            // For bit 0 this is 0: clearing it empties the mask. For other bits the starting 1
            // remains.
            EXPECT_EQ(Mask(), 0x1 & ~m);
            EXPECT_EQ(Get(bit), Values{"false"});
        }
}

// Fractions are dropped, and negative numbers, NaN and text that is not a number count as 0. From
// 256 on the number wraps by its low byte: 259 becomes 3, 271 becomes 15, and 272 becomes 16,
// which is past the last bit. 1e10 is a multiple of 256 and still does not become bit 0.
TEST_F(AIScriptAPI_ProjectorTest, BitNumbersAreReadByTheNumberRule)
{
    struct Case
    {
        // Lua source pasted into the call as it stands, so 0/0 gives NaN and a quoted entry gives
        // a string.
        const char* pLua;
        // The whole mask after setting the bit on a mask of 1: "2.9" sets bit 2 and gives 0x5.
        uint16 iMask;
        const char* pGet;
    };
    const Case cases[] = {
        {"2.9", 0x5, "true"}, {"-3", 0x1, "true"},   {"0/0", 0x1, "true"},   {"1e10", 0x1, "false"},   {"32", 0x1, "false"},
        {"255", 0x1, "false"}, {"256", 0x1, "true"},  {"259", 0x9, "true"},   {"271", 0x8001, "true"}, {"272", 0x1, "false"},
        {"15", 0x8001, "true"}, {"' 7 '", 0x81, "true"}, {"'7a'", 0x1, "true"},
    };
    for (const Case& test : cases)
    {
        SetMask(0x1);
        RunLua(std::string("projector.setClipMaskBit ( hSpot, ") + test.pLua + ", true )");
        EXPECT_EQ(Mask(), test.iMask) << test.pLua;
        // The read separates two cases that leave the mask at 0x1: a number taken as bit 0 reads
        // true, and one past bit 15 reads false.
        EXPECT_EQ(RunLua(std::string("projector.getClipMaskBit ( hSpot, ") + test.pLua + " )"), Values{test.pGet}) << test.pLua;
    }
}

// Anything but nil and false is true.
TEST_F(AIScriptAPI_ProjectorTest, TheValueIsReadByTheBooleanRule)
{
    // Starts empty, so the mask shows just the bits set here: bit 5 gives 0x20, and bit 3 adds
    // 0x08 to make 0x28.
    SetMask(0x0);
    // The number 0 counts as true, as it does in Lua itself, although it would be false in C++.
    RunLua("projector.setClipMaskBit ( hSpot, 5, 0 )");
    EXPECT_EQ(Mask(), 0x20);
    RunLua("projector.setClipMaskBit ( hSpot, 3, '' )");
    EXPECT_EQ(Mask(), 0x28);
    // Leaving the value out works like nil, so both calls clear their bits.
    RunLua("projector.setClipMaskBit ( hSpot, 5 )");
    RunLua("projector.setClipMaskBit ( hSpot, 3, nil )");
    EXPECT_EQ(Mask(), 0x0);
    // With no bit left the projector reaches no mesh, until one is set again.
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( hSpot, 0 )"), Values{"false"});
}

TEST_F(AIScriptAPI_ProjectorTest, WithoutAProjectorNothingChangesAndEveryBitIsFalse)
{
    // Bits 0 and 1 are set and bit 2 is clear, so a call below that wrongly reached this projector
    // would show: clearing bit 0 gives 0x2, setting bit 2 gives 0x7.
    SetMask(0x3);
    // Run for their side effects; the state is checked after all of them. Missing arguments, nil
    // and a number as the object must not disturb the projector.
    for (const char* code : {"projector.getClipMaskBit ( hSpot, 1 )", "projector.getClipMaskBit ( hEye, 0 )",
                             "projector.setClipMaskBit ( hEye, 2, true )", "projector.getClipMaskBit ( hEye, 2 )",
                             "projector.getClipMaskBit ( nil, 0 )", "projector.getClipMaskBit ( )", "projector.setClipMaskBit ( nil, 0, false )",
                             "projector.setClipMaskBit ( 1, 0, false )"})
        RunLua(code);
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( hSpot, 1 )"), Values{"true"});
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( hEye, 2 )"), Values{"false"});
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( nil, 0 )"), Values{"false"});
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( )"), Values{"false"});
    EXPECT_EQ(Mask(), 0x3);
    EXPECT_FALSE(pEye->HasType(Object::kTypeProjector));

    // Attributes made again start at 1.
    pSpot->DestroyAttributes(Object::kTypeProjector, true);
    // The object is still there, but without its attributes bit 1, which was set, reads as false.
    EXPECT_EQ(RunLua("projector.getClipMaskBit ( hSpot, 1 )"), Values{"false"});
    pSpot->CreateAttributes(Object::kTypeProjector, true);
    // Back to bit 0 alone; the 0x3 from before is not carried over.
    EXPECT_EQ(Mask(), 0x1);
}
}
}
