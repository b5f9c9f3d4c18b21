/*
 * Checks the debug script package against a running kernel: its function lists, the display filter
 * for occlusion volumes, the frame and memory counters, the shader lists and the dumps to the log.
 * Most calls are made through both faces of a function, the Lua callback and the native one, and
 * must give the same answer. The filter, counter and shader tests look at the package first with
 * the graphics device not started and again after Init, so the order of their steps matters.
 * Internal functions are put into the Lua table by the tests themselves before Lua text calls
 * them.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

class AIScriptAPI_DebugTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_DebugTest() : ScriptPackageTest(AIScriptAPI_Debug::GetInstance()) {}

    GFXDevice* Device() const { return pKernel->GetGFXDevice(); }
    // The recorder lives exactly as long as this call, so the lines returned belong to the action
    // and two actions can be compared line by line.
    std::vector<LogLine> LinesOf(const std::function<void()>& action)
    {
        LogRecorder log;
        action();
        return log.Lines();
    }
};

TEST_F(AIScriptAPI_DebugTest, ListsFacesAndKeys)
{
    ExpectRegisteredBetween("cache", "dynamics");
    EXPECT_EQ(rPackage.GetFunctionCount(), 16u);
    EXPECT_EQ(rPackage.GetConstantCount(), 0u);
    // Every public function but the graphics memory has a native face.
    EXPECT_EQ(ExpectPublicRowsRegistered(), 15u);
    // The other tests fetch these two by index, 0 for the reload and 1 for the filter, so the
    // order checked here is one they depend on.
    ASSERT_EQ(rPackage.GetInternalFunctionCount(), 2u);
    EXPECT_STREQ(rPackage.GetInternalFunctionAt(0)->pName, "destroyAllShaders");
    EXPECT_EQ(rPackage.GetInternalFunctionAt(0)->pNativeCallback, nullptr);
    EXPECT_STREQ(rPackage.GetInternalFunctionAt(1)->pName, "setDisplayFilter");
    EXPECT_STREQ(rPackage.GetInternalFunctionAt(1)->pArguments, "kFilter, bEnable");
    EXPECT_NE(rPackage.GetInternalFunctionAt(1)->pNativeCallback, nullptr);
    ASSERT_EQ(rPackage.GetInternalConstantCount(), 1u);
    EXPECT_STREQ(rPackage.GetInternalConstantAt(0)->pName, "kDisplayFilterOcclusionVolumes");
    EXPECT_EQ(rPackage.GetInternalConstantAt(0)->fValue, 1.0f);
}

// Only the occlusion volumes filter exists; it waits for a ready device, then makes the renderer if no
// frame has yet, and shows or hides the volumes.
TEST_F(AIScriptAPI_DebugTest, TheOcclusionVolumesFilterReachesTheRenderer)
{
    // The internal function is fetched by index and stored in the global table debug. lua_setfield
    // pops the function and lua_pop the table, which leaves the stack as it was.
    const ScriptAPIFunction* filter = rPackage.GetInternalFunctionAt(1);
    lua_getglobal(pState, "debug");
    lua_pushcfunction(pState, filter->pCallback);
    lua_setfield(pState, -2, "setDisplayFilter");
    lua_pop(pState, 1);
    // Makes the same call through either face: Lua gets it as text, where 1.9 is written as
    // 1.900000, and the native callback gets two variables. The output variable is there because
    // the callback takes one; nothing reads it.
    const auto set = [&](bool native, float kind, bool enable) {
        if (!native)
            return (void)RunLua("debug.setDisplayFilter ( " + std::to_string(kind) + (enable ? ", true )" : ", false )"));
        const QelX::AIVariable arguments[2] = {Number(kind), Boolean(enable)};
        QelX::AIVariable output;
        filter->pNativeCallback(2, arguments, &output);
    };
    for (bool native : {false, true})
        set(native, 1, true);
    EXPECT_EQ(pKernel->GetRenderer(), nullptr);
    ASSERT_TRUE(Device()->Init({.iWidth = 64, .iHeight = 32}));
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        set(native, 2, true);
        // The renderer must exist even after a call with kind 2, which is not the occlusion
        // filter, while the volumes stay hidden. In the second round it is left over from the
        // first, so the first round is the one that shows it being made.
        ASSERT_NE(pKernel->GetRenderer(), nullptr);
        EXPECT_FALSE(pKernel->GetRenderer()->GetOcclusionManager().IsDisplayEnabled());
        set(native, 1, true);
        EXPECT_TRUE(pKernel->GetRenderer()->GetOcclusionManager().IsDisplayEnabled());
        set(native, 1.9f, false);
        // The kind is cut to its whole part: 1.9 counts as 1 and hides the volumes. Rounded to 2
        // it would leave them shown. Hiding them also sets up the next round, which expects them
        // hidden at its start.
        EXPECT_FALSE(pKernel->GetRenderer()->GetOcclusionManager().IsDisplayEnabled());
    }
}

TEST_F(AIScriptAPI_DebugTest, CountersOfMemoryAndOfTheLastFrame)
{
    // The first frame has drawn nothing.
    const char* counters[] = {"getLastFrameTotalDrawCalls", "getLastFrameTotalTriangles", "getLastFrameTotalVertices",
                              "getLastFrameTotalCompiledShaders", "getLastFrameTotalLinkedShaders", "getLastFrameTotalShaderCompileTime",
                              "getLastFrameTotalShaderLinkTime"};
    for (const char* counter : counters)
        ExpectSequence({{counter, {}, {"0"}}});

    ASSERT_TRUE(Device()->Init({.iWidth = 64, .iHeight = 32}));
    // The getters report the last finished frame, so the figures go into the frame in progress and
    // Present closes it. The seven values all differ, so a getter that reads its neighbour's field
    // is caught.
    GFXDevice::FrameStatistics& frame = Device()->EditFrameStatistics();
    frame.iDrawCalls = 3;
    frame.iTriangles = 70000;
    frame.iVertices = 12;
    frame.iCompiledShaders = 4;
    frame.iLinkedPrograms = 2;
    frame.fShaderCompileTime = 0.25f;
    frame.fProgramLinkTime = 0.125f;
    ASSERT_TRUE(Device()->Present());
    // Same order as the names in counters, since both are read with one index. The two times are
    // exact binary fractions and print without rounding.
    const std::vector<std::string> expected = {"3", "70000", "12", "4", "2", "0.25", "0.125"};
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectSequence({{counters[i], {}, {expected[i]}}});

    // The expected figure goes through float first, as script numbers do: above 16777216 bytes a
    // float no longer holds each whole number, and the integer's own text could differ.
    ExpectSequence({{"getTotalMemoryUsed", {}, {Describe(Number(float(Memory::GetTotalMemoryUsed())))}}});
    EXPECT_EQ(RunLua("debug.getGraphicMemoryUsed ( )"), Values{Describe(Number(float(Memory::GetGraphicMemoryUsed())))});
    // Nothing is drawn by this host.
    ExpectSequence({{"drawLine", {Number(0), Number(0), Number(0), Number(1), Number(1), Number(1), Number(1), Number(0), Number(0), Number(1)}, {}}});
}

TEST_F(AIScriptAPI_DebugTest, ShaderListsCompileAndReload)
{
    // Before the device starts nothing is compiled; the estimate is worked out from the keys alone.
    ExpectSequence({{"getCompiledShaderList", {}, {"''"}},
                    {"getFailedToCompileShaderList", {}, {"''"}},
                    {"getEstimatedShaderVariations", {Text("G0000000000000080.vps")}, {"'G0000000000000080.vps'"}}});

    ASSERT_TRUE(Device()->Init({.iWidth = 64, .iHeight = 32}));
    const LogRecorder log;
    const String list("G0000000000000080.vps S0000000000000007.vps");
    // The expected estimate comes from the device itself; the quotes are added because text
    // results are described with them.
    const std::string estimated = "'" + std::string(Device()->GetEstimatedShaderVariations(list).GetBuffer()) + "'";
    // The recording driver compiles nothing: both keys fail, and are listed as failed.
    for (bool native : {false, true})
    {
        // The call is written twice, as Lua text and as a name with arguments, so both must hold
        // the same keys in the same order.
        EXPECT_EQ(RunFace(native, "debug.compileShaderList ( 'G0000000000000080.vps S0000000000000007.vps' )", "compileShaderList", {Text(list.GetBuffer())}),
                  Values{});
        EXPECT_EQ(RunFace(native, "debug.getFailedToCompileShaderList ( )", "getFailedToCompileShaderList", {}), Values{"'" + std::string(list.GetBuffer()) + "'"});
        EXPECT_EQ(RunFace(native, "debug.getCompiledShaderList ( )", "getCompiledShaderList", {}), Values{"''"});
        EXPECT_EQ(RunFace(native, "debug.getEstimatedShaderVariations ( 'G0000000000000080.vps S0000000000000007.vps' )", "getEstimatedShaderVariations",
                          {Text(list.GetBuffer())}),
                  Values{estimated});
        // The reload forgets the failures.
        lua_getglobal(pState, "debug");
        // The reload has no native face and goes through Lua in both rounds. It also empties the
        // failure list, so the second round cannot pass on what the first left behind.
        lua_pushcfunction(pState, rPackage.GetInternalFunctionAt(0)->pCallback);
        lua_setfield(pState, -2, "destroyAllShaders");
        lua_pop(pState, 1);
        EXPECT_EQ(RunLua("debug.destroyAllShaders ( )"), Values{});
        EXPECT_EQ(RunFace(native, "debug.getFailedToCompileShaderList ( )", "getFailedToCompileShaderList", {}), Values{"''"});
    }
    // One reload for each of the two rounds; the recorder was made before the loop and sees both.
    EXPECT_EQ(log.CountBeginningWith("Reloading shaders..."), 2u);
}

TEST_F(AIScriptAPI_DebugTest, DumpsGoToTheLog)
{
    NewModel("Avatar");
    // The reference lines are taken straight from the factories, after the model is made and
    // before any script call, so the dumps compared below describe the same contents.
    const std::vector<LogLine> resources = LinesOf([this] { pKernel->GetResourceFactory()->Dump(); });
    const std::vector<LogLine> models = LinesOf([this] { pKernel->GetObjectModelFactory()->Dump(); });
    // Guards the comparison of the model dumps: two empty lists would be equal as well.
    ASSERT_FALSE(models.empty());
    for (bool native : {false, true})
    {
        EXPECT_EQ(LinesOf([&] { RunFace(native, "debug.dumpLoadedResources ( )", "dumpLoadedResources", {}); }), resources);
        EXPECT_EQ(LinesOf([&] { RunFace(native, "debug.dumpLoadedModels ( )", "dumpLoadedModels", {}); }), models);
    }
}
}
}
