/*
 * Runs the pixelmap script package against real GFXPixelMap objects, through the Lua callbacks and
 * through the native callbacks that plug-ins use, and expects the same answers from both. The
 * fixture brings up the graphics device, adds the internal functions to the Lua table and hands
 * out maps by script handle. Most checks are tables of steps that share one map, so a step relies
 * on the pixels, brushes, lock and settings left by the steps before it. Where no script function
 * can show a result, the tests read the map object directly. Two bulk functions without a Lua
 * callback are called by their index in the package.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
// Kept at namespace scope so that the static helper NativeOf, which has no fixture object to ask,
// searches the same package that the fixture is built on.
const ScriptAPIPackage& kPixelMapPackage = AIScriptAPI_PixelMap::GetInstance();

// Pixel maps over the kernel's graphics device (a recording driver); "Canvas" is a loaded map that
// getResourceHandle can find, each run of a table gets a fresh 16 x 16 map of its own.
class AIScriptAPI_PixelMapTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_PixelMapTest() : ScriptPackageTest(kPixelMapPackage) {}

    void SetUp() override
    {
        // The base goes first, because the lines below use its kernel, Lua state and handle table.
        ScriptPackageTest::SetUp();
        // Maps that scripts make with newInstance are not in aMaps, so the handle table has to
        // give them back itself; this is the function it gets for that.
        oHandles.SetReleaseFunction(&AIValueHandles::ReleaseOwned);
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so the
        // members must already be in a state it can clean up.
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
        // The internal list, as a model whose scripts name its functions gets them.
        lua_getglobal(pState, "pixelmap");
        // The pixelmap table stays on the Lua stack during the loop. Pushing a function moves the
        // table to index -2, and lua_setfield pops the function again, so the single lua_pop at
        // the end restores the stack.
        for (uint32 i = 0; i < kPixelMapPackage.GetInternalFunctionCount(); ++i)
        {
            lua_pushcfunction(pState, kPixelMapPackage.GetInternalFunctionAt(i)->pCallback);
            lua_setfield(pState, -2, kPixelMapPackage.GetInternalFunctionAt(i)->pName);
        }
        lua_pop(pState, 1);
        // The reference that comes with the new resource is the fixture's own, and TearDown gives
        // it back. While it is held, a search for the name "Canvas" succeeds.
        pCanvas = static_cast<GFXPixelMap*>(Factory()->CreateRegisteredResource(GFXPixelMap::kResourceType, "Canvas", String()));
        ASSERT_NE(pCanvas, nullptr);
    }
    void TearDown() override
    {
        // The order matters: handles are dropped while the fixture's references still keep their
        // maps alive, then the maps are released, and the base comes last because the maps came
        // from its kernel's factory.
        oHandles.Clear();
        for (GFXPixelMap* map : aMaps)
            map->Release();
        // Still null when SetUp stopped at the graphics device or could not create the map.
        if (pCanvas)
            pCanvas->Release();
        ScriptPackageTest::TearDown();
    }

    // Asks the kernel at each use, so nothing is stored that could outlast the base's TearDown.
    ResourceFactory* Factory() const { return pKernel->GetResourceFactory(); }

    // A fresh map of `side` x `side`, cleared to opaque black and left unlocked, and its handle.
    QelX::AIVariable NewMap(uint32 side = 16)
    {
        // The checks in this method use EXPECT because gtest's ASSERT macros return without a
        // value, which does not compile in a function that returns a handle.
        GFXPixelMap* map = static_cast<GFXPixelMap*>(Factory()->CreateTemporaryResource(GFXPixelMap::kResourceType));
        EXPECT_NE(map, nullptr);
        // Recorded before anything else is done with it, so TearDown releases the map even if a
        // later check fails, and Last() finds it.
        aMaps.push_back(map);
        EXPECT_TRUE(map->Resize(side, side));
        EXPECT_TRUE(map->Lock());
        // Colours are packed with red in the highest byte and alpha in the lowest, so 0x000000FF
        // is black with alpha 255 and reads back as 0, 0, 0, 255. The clear stands between Lock
        // and Unlock because it writes pixels.
        map->Clear(0x000000FF);
        map->Unlock(true);
        return Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindPixelMap, map));
    }
    // The map of the latest NewMap call. At least one such call must have been made, since back()
    // on an empty vector is undefined.
    GFXPixelMap* Last() const { return aMaps.back(); }

    // Gives a resource in a result a word that expectations can spell out. Canvas has a word of
    // its own, so a test can tell it from a map made along the way.
    std::string NameOf(const void* target) const override { return target == pCanvas ? "canvas" : target ? "map" : "nil"; }

    // One call and the results it must give, as text. The map's handle is left out of aArguments
    // because ExpectOnBothFaces puts it in front, and an empty aExpected means that the function
    // returns no values.
    struct Step
    {
        const char* pFunction;
        std::vector<QelX::AIVariable> aArguments;
        Values aExpected;
    };
    // The steps in order on a fresh map through the Lua face, then on another through the native
    // face; a function without a native face runs through Lua in both runs. `map` stands for the
    // map's handle, given as the first argument of every step.
    void ExpectOnBothFaces(const std::vector<Step>& steps, uint32 side = 16)
    {
        for (bool native : {false, true})
        {
            // Made inside the loop, so the native run does not start with pixels, brushes or a
            // lock left over from the Lua run.
            const QelX::AIVariable map = NewMap(side);
            for (const Step& step : steps)
            {
                std::vector<QelX::AIVariable> arguments{map};
                arguments.insert(arguments.end(), step.aArguments.begin(), step.aArguments.end());
                // Built in the native run too, where it serves as the readable call in the failure
                // message.
                const std::string lua = LuaCallOf(step.pFunction, arguments);
                // In the native run, resize and clear have no native callback and go through Lua
                // on the same map, so the native steps after them still see their effect.
                const bool hasNative = NativeOf(step.pFunction) != nullptr;
                EXPECT_EQ(native && hasNative ? RunNative(step.pFunction, arguments) : RunLua(lua), step.aExpected)
                    << (native ? "native: " : "") << lua;
            }
        }
    }
    // Finds the native callback by name among the public functions. Null means either a name that
    // is not listed or a row without a native callback, and the caller sends both through Lua.
    static ScriptNativeFunction NativeOf(const char* name)
    {
        // The name is wrapped in std::string to compare characters; comparing two const char
        // pointers would compare addresses.
        for (uint32 i = 0; i < kPixelMapPackage.GetFunctionCount(); ++i)
            if (std::string(kPixelMapPackage.GetFunctionAt(i)->pName) == name)
                return kPixelMapPackage.GetFunctionAt(i)->pNativeCallback;
        return nullptr;
    }
    // Shortens argument lists made of numbers alone, such as coordinates and colour channels.
    static std::vector<QelX::AIVariable> N(std::initializer_list<float> numbers)
    {
        std::vector<QelX::AIVariable> values;
        for (float number : numbers)
            values.push_back(Number(number));
        return values;
    }
    // The same for calls that take a name first, as the brush functions do; the numbers may be
    // left out, as in getBrushWidth.
    static std::vector<QelX::AIVariable> S(const char* text, std::initializer_list<float> numbers = {})
    {
        std::vector<QelX::AIVariable> values{Text(text)};
        for (float number : numbers)
            values.push_back(Number(number));
        return values;
    }

    // Null until SetUp has created the map, which TearDown relies on.
    GFXPixelMap* pCanvas = nullptr;
    // Holds one reference for each map from NewMap, oldest first, until TearDown releases them.
    std::vector<GFXPixelMap*> aMaps;
};

// Order is part of what is checked: names and constants are compared by index, so a row moved
// within the package fails even if nothing is missing.
TEST_F(AIScriptAPI_PixelMapTest, ThePackageListsItsRowsAndFacesInOrder)
{
    ExpectRegisteredBetween("object", "projector");
    const std::vector<std::string> names = {"getWidth", "getHeight", "resize", "lock", "unlock", "setPixel", "getPixel", "createBrushFromTexture",
                                            "createBrushFromRectangle", "destroyBrush", "getBrushCount", "getBrushOrigin", "setBrushOrigin",
                                            "getBrushWidth", "getBrushHeight", "setPenColor", "setPenBrush", "setPenMode", "setFillColor",
                                            "setFillBrush", "setFillMode", "setBlendMode", "clear", "drawPoint", "drawLine", "drawRectangle",
                                            "saveToTexture", "getResourceHandle", "newInstance"};
    // Fatal, because the loop below indexes the package by the length of the expected list.
    ASSERT_EQ(kPixelMapPackage.GetFunctionCount(), names.size());
    for (uint32 i = 0; i < names.size(); ++i)
    {
        const std::string name = kPixelMapPackage.GetFunctionAt(i)->pName;
        EXPECT_EQ(name, names[i]);
        // These three must have no native callback and the other 26 must have one; the comparison
        // fails in either direction.
        const bool luaOnly = name == "resize" || name == "clear" || name == "newInstance";
        EXPECT_EQ(kPixelMapPackage.GetFunctionAt(i)->pNativeCallback == nullptr, luaOnly) << name;
    }
    // 29 names less the three without a native callback leaves 26.
    EXPECT_EQ(ExpectPublicRowsRegistered(), names.size() - 3);
    // Numbering starts again at 0 for the pen, fill and blend groups, so a value has a meaning
    // only within its own group.
    const std::vector<std::pair<std::string, float>> constants = {{"kPenModeNone", 0},  {"kPenModeSolid", 1},   {"kPenModeBrush", 2},
                                                                  {"kFillModeNone", 0}, {"kFillModeSolid", 1},  {"kFillModeBrush", 2},
                                                                  {"kBlendModeDecal", 0}, {"kBlendModeReplace", 1}};
    ASSERT_EQ(kPixelMapPackage.GetConstantCount(), constants.size());
    for (uint32 i = 0; i < constants.size(); ++i)
    {
        EXPECT_EQ(kPixelMapPackage.GetConstantAt(i)->pName, constants[i].first);
        EXPECT_EQ(kPixelMapPackage.GetConstantAt(i)->fValue, constants[i].second);
    }
    // Internal rows are counted apart from the public ones. This one has no native callback
    // either, so the tests reach it through the entry that SetUp adds to the Lua table.
    ASSERT_EQ(kPixelMapPackage.GetInternalFunctionCount(), 1u);
    EXPECT_STREQ(kPixelMapPackage.GetInternalFunctionAt(0)->pName, "setPixelFormat");
    EXPECT_EQ(kPixelMapPackage.GetInternalFunctionAt(0)->iFlags, 1u);
    EXPECT_EQ(kPixelMapPackage.GetInternalFunctionAt(0)->pNativeCallback, nullptr);
    ASSERT_EQ(kPixelMapPackage.GetInternalConstantCount(), 2u);
    // 3 and 5 are the two formats that setPixelFormat accepts in MapsAreFoundByNameOrMadeNew.
    EXPECT_EQ(kPixelMapPackage.GetInternalConstantAt(0)->fValue, 3.0f);
    EXPECT_EQ(kPixelMapPackage.GetInternalConstantAt(1)->fValue, 5.0f);
    EXPECT_EQ(kPixelMapPackage.GetDeprecatedFunctionCount(), 0u);
    // The two bulk faces are the plug-ins' alone.
    const AIScriptAPI registry;
    // The table is given the registry's address, so the registry is declared first and is
    // destroyed after it. Callbacks must be registered before Find is asked for one.
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    ASSERT_EQ(kPixelMapPackage.GetNativeOnlyFunctionCount(), 2u);
    for (uint32 i = 0; i < 2; ++i)
    {
        const ScriptAPIFunction* row = kPixelMapPackage.GetNativeOnlyFunctionAt(i);
        // Index 0 is setPixels and index 1 is getPixels; PlugInsExchangeThePixelArrayWhole calls
        // them by these numbers.
        EXPECT_STREQ(row->pName, i ? "getPixels" : "setPixels");
        // Without a Lua callback no script can call the row, yet the native table must still find
        // it by package and function name.
        EXPECT_EQ(row->pCallback, nullptr);
        EXPECT_EQ(table.Find(ScriptNativeKey::Of("pixelmap", row->pName)), row->pNativeCallback);
    }
}

// Every function through both faces, in an order where each step sees what the ones before it did.
TEST_F(AIScriptAPI_PixelMapTest, EachFunctionDrawsAndReadsThroughBothFaces)
{
    // The first setPixel comes before lock and must leave the pixel black. Rectangle corners may
    // come in any order: 4, 2, 3, 2 spans columns 3 to 4 and row 2, hence a 2 x 1 brush. With its
    // origin at (1, 0), a point at (15, 15) puts brush column 1 on column 15 and column 0 on
    // column 14. The same origin makes a tiled fill take brush column 1 at x = 0 and column 0 at x
    // = 1. The last resize asks for 4 x 4 and gets a width of 8, the smallest side.
    ExpectOnBothFaces({
        {"getWidth", {}, {"16"}},
        {"getHeight", {}, {"16"}},
        {"setPixel", N({3, 2, 10, 20, 30, 40}), {}},
        {"getPixel", N({3, 2}), {"0", "0", "0", "255"}},
        {"lock", {}, {"true"}},
        {"setPixel", N({3, 2, 10, 20, 30, 40}), {}},
        {"getPixel", N({3, 2}), {"10", "20", "30", "40"}},
        // Below 0 is column 0; past the map writes nothing and reads nothing.
        {"setPixel", N({-5, 1, 1, 2, 3, 4}), {}},
        {"getPixel", N({0, 1}), {"1", "2", "3", "4"}},
        {"setPixel", N({16, 1, 9, 9, 9, 9}), {}},
        {"getPixel", N({15, 1}), {"0", "0", "0", "255"}},
        {"getPixel", N({16, 1}), {"0", "0", "0", "0"}},
        // A solid point is written as it is, alpha 0 included; past the edge it lands on the edge.
        {"setPenColor", N({0, 0, 255, 0}), {}},
        {"drawPoint", N({1000, 5}), {}},
        {"getPixel", N({15, 5}), {"0", "0", "255", "0"}},
        // Decal blending skips a transparent line.
        {"drawLine", N({0, 6, 15, 6}), {}},
        {"getPixel", N({7, 6}), {"0", "0", "0", "255"}},
        // Adding: the outline's corners are written twice, the inside not at all.
        {"setBlendMode", N({3}), {}},
        {"setPenColor", N({0, 10, 0, 0}), {}},
        {"drawRectangle", N({5, 11, 2, 8}), {}},
        {"getPixel", N({2, 8}), {"0", "20", "0", "255"}},
        {"getPixel", N({3, 8}), {"0", "10", "0", "255"}},
        {"getPixel", N({3, 9}), {"0", "0", "0", "255"}},
        // A line walks the longer axis: from (8, 0) to (12, 2) the middle step rises by one.
        {"setBlendMode", N({1}), {}},
        {"setPenColor", N({200, 100, 50, 255}), {}},
        {"drawLine", N({8, 0, 12, 2}), {}},
        {"getPixel", N({10, 1}), {"200", "100", "50", "255"}},
        {"getPixel", N({9, 1}), {"0", "0", "0", "255"}},
        {"getPixel", N({12, 2}), {"200", "100", "50", "255"}},
        // Brushes cut from the map: a 2 x 1 brush of (3, 2) and (4, 2), its origin kept inside.
        {"createBrushFromRectangle", S("dot", {4, 2, 3, 2}), {"true"}},
        {"createBrushFromRectangle", S("", {4, 2, 3, 2}), {"false"}},
        {"createBrushFromTexture", S("dot"), {"false"}},
        {"getBrushCount", {}, {"1"}},
        {"getBrushWidth", S("dot"), {"2"}},
        {"getBrushHeight", S("dot"), {"1"}},
        {"getBrushWidth", S("none"), {"nil"}},
        {"getBrushHeight", S("none"), {"nil"}},
        {"getBrushOrigin", S("none"), {"nil", "nil"}},
        {"setBrushOrigin", S("dot", {9, 9}), {}},
        {"getBrushOrigin", S("dot"), {"1", "0"}},
        {"setPenColor", N({255, 255, 255, 255}), {}},
        {"setPenBrush", S("dot"), {}},
        {"setPenMode", N({2}), {}},
        {"drawPoint", N({15, 15}), {}},
        {"getPixel", N({14, 15}), {"10", "20", "30", "40"}},
        {"getPixel", N({15, 15}), {"0", "0", "0", "255"}},
        // A rectangle filled with the brush, tiled from the map's origin, no outline.
        {"setPenMode", N({0}), {}},
        {"setFillBrush", S("dot"), {}},
        {"setFillColor", N({255, 255, 255, 255}), {}},
        {"setFillMode", N({2}), {}},
        {"drawRectangle", N({0, 12, 1, 12}), {}},
        // The brush's origin (1, 0) shifts the tiling by one column.
        {"getPixel", N({0, 12}), {"0", "0", "0", "255"}},
        {"getPixel", N({1, 12}), {"10", "20", "30", "40"}},
        {"setFillMode", N({1}), {}},
        {"setFillColor", N({1, 2, 3, 4}), {}},
        {"drawRectangle", N({20, 20, 13, 12}), {}},
        {"getPixel", N({14, 13}), {"1", "2", "3", "4"}},
        {"getPixel", N({12, 13}), {"0", "0", "0", "255"}},
        {"destroyBrush", S("dot"), {}},
        {"getBrushCount", {}, {"0"}},
        {"clear", N({10, 20, 30, 40}), {}},
        {"getPixel", N({9, 9}), {"10", "20", "30", "40"}},
        {"unlock", {}, {}},
        {"setPixel", N({0, 0, 1, 1, 1, 1}), {}},
        {"getPixel", N({0, 0}), {"10", "20", "30", "40"}},
        {"saveToTexture", S("shot.png"), {"false"}},
        // Sizes: the same size keeps the pixels, others must be powers of two and start cleared.
        {"resize", N({16, 16}), {"true"}},
        {"getPixel", N({0, 0}), {"10", "20", "30", "40"}},
        {"resize", N({100, 100}), {"false"}},
        {"resize", N({0, 16}), {"false"}},
        {"resize", N({32, 8}), {"true"}},
        {"getWidth", {}, {"32"}},
        {"getHeight", {}, {"8"}},
        {"resize", N({4, 4}), {"true"}},
        {"getWidth", {}, {"8"}},
    });
}

// The pen, fill and blend settings the scripts choose stay with the map.
TEST_F(AIScriptAPI_PixelMapTest, SettingsReachTheMap)
{
    for (bool native : {false, true})
    {
        // A new map for each face, so values set through Lua cannot make the native run pass. It
        // is also the map that Last() returns below.
        const QelX::AIVariable map = NewMap();
        // Takes the arguments by value because it puts the map's handle in front. The Lua text and
        // the native argument list come from the same vector, so both faces get equal input.
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            arguments.insert(arguments.begin(), map);
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        // Modes keep the low byte of the whole number: 258 becomes 258 - 256 = 2, 2.9 loses its
        // fraction and becomes 2, and -1 becomes 255.
        call("setPenMode", N({258}));
        call("setFillMode", N({2.9f}));
        call("setBlendMode", N({-1}));
        call("setPenColor", N({1, 2, 3, 4}));
        // Colour channels are limited instead of wrapped: -7 becomes 0, 300 becomes 255, 3.9
        // becomes 3 and 255 stays, which packs to 0x00FF03FF.
        call("setFillColor", N({-7, 300, 3.9f, 255}));
        // A number given where a brush name is expected is stored as its text, "0.5". No brush of
        // either name exists on this map, and the names are kept all the same.
        call("setPenBrush", {Number(0.5f)});
        call("setFillBrush", S("tile"));
        EXPECT_EQ(Last()->GetPenMode(), 2);
        EXPECT_EQ(Last()->GetFillMode(), 2);
        EXPECT_EQ(Last()->GetBlendMode(), 255);
        EXPECT_EQ(Last()->GetPenColor(), 0x01020304u);
        EXPECT_EQ(Last()->GetFillColor(), 0x00FF03FFu);
        EXPECT_STREQ(Last()->GetPenBrush().GetBuffer(), "0.5");
        EXPECT_STREQ(Last()->GetFillBrush().GetBuffer(), "tile");
    }
}

// Whatever the coordinates and however large the brush, drawing stays inside the map: the memory
// around the pixels is never touched (the sanitizer would see it) and the map keeps its size.
TEST_F(AIScriptAPI_PixelMapTest, DrawingStaysInsideTheMapForAnyCoordinatesAndPen)
{
    // The small map puts its edges within reach of ordinary coordinates as well as extreme ones.
    const QelX::AIVariable map = NewMap(8);
    RunLua(LuaCallOf("lock", {map}));
    // Mode 1 replaces pixels, so drawing does not depend on the alpha of the pen or the brush.
    RunLua(LuaCallOf("setBlendMode", {map, Number(1)}));
    RunLua(LuaCallOf("setPenColor", {map, Number(255), Number(0), Number(0), Number(255)}));
    RunLua(LuaCallOf("drawRectangle", {map, Number(0), Number(0), Number(7), Number(7)}));
    // The far corner at 1e9 is cut back to the map, so the brush becomes 8 wide. A brush as large
    // as the map hangs over an edge at nearly any position, which makes it the hardest case for
    // clipping.
    ASSERT_EQ(RunLua(LuaCallOf("createBrushFromRectangle", {map, Text("all"), Number(0), Number(0), Number(1e9f), Number(1e9f)})), Values{"true"});
    EXPECT_EQ(RunLua(LuaCallOf("getBrushWidth", {map, Text("all")})), Values{"8"});
    RunLua(LuaCallOf("setPenBrush", {map, Text("all")}));
    RunLua(LuaCallOf("setPenMode", {map, Number(2)}));
    // Values on both sides of the map's edges (-1 and 0, 7 and 8), around the 16-bit limit, at the
    // 32-bit limit, and far beyond any integer type, with NaN and infinity. As a float, 4294967295
    // is rounded to 4294967296. The 14 values give 196 pairs of x and y.
    const float far[] = {-1e30f, -9, -1, 0, 3, 7, 8, 9, 65535, 65536, 4294967295.0f, 1e30f, NAN, INFINITY};
    for (float x : far)
        for (float y : far)
        {
            RunLua(LuaCallOf("drawPoint", {map, Number(x), Number(y)}));
            // Swapping x and y for the end point gives lines that cross the map's diagonal, with
            // one end inside and the other far outside for many pairs.
            RunNative("drawLine", {map, Number(x), Number(y), Number(y), Number(x)});
            // The negated and tripled corner turns the rectangle around for many pairs, so its
            // corners arrive in different orders.
            RunNative("drawRectangle", {map, Number(x), Number(y), Number(-x), Number(y * 3)});
        }
    // Mode 1 draws with the solid colour instead of the brush, so the lines below take the other
    // way of writing pixels.
    RunLua(LuaCallOf("setPenMode", {map, Number(1)}));
    for (float x : far)
        RunNative("drawLine", {map, Number(x), Number(0), Number(-x), Number(x)});
    // 8 x 8 = 64 pixels: no draw may have grown or replaced the array.
    EXPECT_EQ(Last()->GetWidth(), 8u);
    EXPECT_EQ(Last()->GetPixels().GetCount(), 64u);
    // Reading outside the map still gives four values, so a script that takes r, g, b and a gets
    // numbers for any coordinates.
    for (float x : far)
        EXPECT_EQ(RunNative("getPixel", {map, Number(x), Number(x)}).size(), 4u);
}

// The default depends on the function: sizes, pixels and origins give nil for each value they
// would return, the brush count gives 0, and functions that report success give false.
TEST_F(AIScriptAPI_PixelMapTest, ABadHandleGivesEachGetterItsDefault)
{
    const QelX::AIVariable none{};
    // A live object's handle refers to something real of another kind, so it has to be refused by
    // its kind and not for being unknown.
    const QelX::AIVariable object = H(New());
    // The strings that LuaCallOf returns are temporaries. They live until the end of the whole
    // ExpectBothFaces expression, so the c_str() pointers in the table stay valid while it runs.
    for (const QelX::AIVariable& bad : {none, object, Number(1)})
        ExpectBothFaces({
            {LuaCallOf("getWidth", {bad}).c_str(), "getWidth", {bad}, {"nil"}},
            {LuaCallOf("getHeight", {bad}).c_str(), "getHeight", {bad}, {"nil"}},
            {LuaCallOf("lock", {bad}).c_str(), "lock", {bad}, {"false"}},
            {LuaCallOf("getPixel", {bad, Number(0), Number(0)}).c_str(), "getPixel", {bad, Number(0), Number(0)}, {"nil", "nil", "nil", "nil"}},
            {LuaCallOf("getBrushCount", {bad}).c_str(), "getBrushCount", {bad}, {"0"}},
            {LuaCallOf("getBrushOrigin", {bad, Text("b")}).c_str(), "getBrushOrigin", {bad, Text("b")}, {"nil", "nil"}},
            {LuaCallOf("getBrushWidth", {bad, Text("b")}).c_str(), "getBrushWidth", {bad, Text("b")}, {"nil"}},
            {LuaCallOf("createBrushFromRectangle", {bad, Text("b")}).c_str(), "createBrushFromRectangle", {bad, Text("b")}, {"false"}},
            {LuaCallOf("saveToTexture", {bad, Text("shot")}).c_str(), "saveToTexture", {bad, Text("shot")}, {"false"}},
        });
}

// Maps that someone holds are found by name; new ones have no size until resized, and go with the
// handle table unless something else holds them.
TEST_F(AIScriptAPI_PixelMapTest, MapsAreFoundByNameOrMadeNew)
{
    // getResourceHandle takes a name and no map, so the step tables, which put a handle in front,
    // do not fit here.
    ExpectBothFaces({
        {"pixelmap.getResourceHandle ( 'Canvas' )", "getResourceHandle", {Text("Canvas")}, {"canvas"}},
        {"pixelmap.getResourceHandle ( 'Missing' )", "getResourceHandle", {Text("Missing")}, {"nil"}},
        {"pixelmap.getResourceHandle ( '' )", "getResourceHandle", {Text("")}, {"nil"}},
    });
    // A new map has no pixels to hand out, so locking it fails until resize has given it a size.
    EXPECT_EQ(RunLua("pixelmap.lock ( pixelmap.newInstance ( ) )"), Values{"false"});
    // The calls are wrapped in a Lua function so that one local handle serves all four. The width
    // goes from 0 to 8 although 4 was asked for, because 8 is the smallest side, and the lock then
    // succeeds.
    EXPECT_EQ(RunLua("(function ( ) local h = pixelmap.newInstance ( ) "
                     "return pixelmap.getWidth ( h ), pixelmap.resize ( h, 4, 4 ), pixelmap.getWidth ( h ), pixelmap.lock ( h ) end) ( )"),
              (Values{"0", "true", "8", "true"}));
    // The format: 3 always, 5 where the device takes it, nothing else.
    const QelX::AIVariable map = NewMap(8);
    // What format 5 must answer is taken from the device's own capabilities, so the test holds
    // with a driver that supports it and with one that does not.
    const std::string bgra = pKernel->GetGFXDevice()->GetCaps().bTextureBGRA8888 ? "true" : "false";
    EXPECT_EQ(RunLua(LuaCallOf("setPixelFormat", {map, Number(4)})), Values{"false"});
    EXPECT_EQ(RunLua(LuaCallOf("setPixelFormat", {map, Number(3)})), Values{"true"});
    EXPECT_EQ(RunLua(LuaCallOf("setPixelFormat", {map, Number(5)})), Values{bgra});
    // A refused format leaves the earlier one in place: 5 where it was accepted, otherwise the 3
    // set just before.
    EXPECT_EQ(Last()->GetPixelFormat(), bgra == "true" ? 5u : 3u);
}

// The plug-ins' bulk faces: the pixel array's address out, a whole map's bytes in while locked.
TEST_F(AIScriptAPI_PixelMapTest, PlugInsExchangeThePixelArrayWhole)
{
    // Calls the callback directly with a count, an argument array and a result array, and returns
    // the number of results. Index 0 writes pixels and index 1 reads them.
    const auto call = [](uint32 index, std::vector<QelX::AIVariable> arguments, QelX::AIVariable* out) {
        return kPixelMapPackage.GetNativeOnlyFunctionAt(index)->pNativeCallback(int(arguments.size()), arguments.data(), out);
    };
    const QelX::AIVariable map = NewMap(8);
    QelX::AIVariable out[2];
    ASSERT_EQ(call(1, {map}, out), 1);
    // The handle's value is the plain memory address of the map's pixels, not a key into the
    // handle table.
    EXPECT_EQ(out[0].GetHandleValue(), uint64(reinterpret_cast<uintptr_t>(Last()->GetPixels().GetData())));
    // With a nil map, or with no argument at all, the function reports no results.
    EXPECT_EQ(call(1, {QelX::AIVariable()}, out), 0);
    EXPECT_EQ(call(1, {}, out), 0);

    // Four bytes for each of the 64 pixels, 256 in all. The copy takes no length, so the buffer
    // must cover the whole map.
    std::vector<uint8> bytes(8 * 8 * 4);
    // Steps of 7 that wrap at 256 give each of the 256 bytes a different value, so a shifted or
    // swapped byte shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8(i * 7);
    const QelX::AIVariable address = Testing::Handle(uint64(reinterpret_cast<uintptr_t>(bytes.data())));
    // The map is not locked yet, so the bytes must be ignored, as the pixel read on the next line
    // confirms.
    EXPECT_EQ(call(0, {map, address}, out), 0);
    EXPECT_EQ(RunNative("getPixel", {map, Number(1), Number(0)}), (Values{"0", "0", "0", "255"}));
    RunNative("lock", {map});
    // With the map locked, three bad sources follow: the address as a number instead of a handle,
    // a null address, and no address. None may change a pixel.
    call(0, {map, Number(float(reinterpret_cast<uintptr_t>(bytes.data())))}, out);
    call(0, {map, Testing::Handle(0)}, out);
    call(0, {map}, out);
    EXPECT_EQ(RunNative("getPixel", {map, Number(1), Number(0)}), (Values{"0", "0", "0", "255"}));
    call(0, {map, address}, out);
    // Pixel (1, 0) starts at byte 4, so it holds 4 * 7 = 28 and then 35, 42 and 49 as red, green,
    // blue and alpha.
    EXPECT_EQ(RunNative("getPixel", {map, Number(1), Number(0)}), (Values{"28", "35", "42", "49"}));
    // The last pixel starts at byte 252, and 252 * 7 = 1764 leaves 228 after wrapping at 256.
    // Reading it shows that the copy reaches the end of the array.
    EXPECT_EQ(RunNative("getPixel", {map, Number(7), Number(7)}), (Values{"228", "235", "242", "249"}));
}
}
}
