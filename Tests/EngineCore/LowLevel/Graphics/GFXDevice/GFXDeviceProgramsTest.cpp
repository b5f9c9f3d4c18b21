/*
 * Drives a device's shader and program creation over a recording GL and checks what it asks of the
 * driver, what its caches keep and what it logs. A test calls Start with the context API it wants,
 * makes requests by key, then reads back the recorded calls and the cache entries. On GLES2 a
 * failed key stays cached as a marked entry until the caches are emptied; on GLES1 the requests
 * leave no entry and create no shader.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;

// The recording driver makes no shader: every creation fails as a driver that returns 0 would.
class GFXDeviceProgramsTest : public ::testing::Test
{
protected:
    // The context API is put in the host before Init runs. A failed ASSERT in here leaves Start
    // but not its caller, so the test's own body would still go on.
    void Start(uint32 api)
    {
        RecordingGL::Reset();
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init({.iWidth = 16, .iHeight = 16}));
        // Drops the calls Init made, so a test's expectations see its own requests alone.
        RecordingGL::Calls().clear();
    }
    uint32 CountCaches() const
    {
        // Failed keys count as well, since each holds an entry: one failed vertex shader gives 1,
        // not 0.
        const GFXProgramCaches& caches = oDevice.GetProgramCaches();
        uint32 count = 0;
        for (uint32 family = 0; family < GFXProgramCaches::kFamilies; ++family)
            count += caches.aVertexPrograms[family].GetCount() + caches.aFragmentPrograms[family].GetCount() + caches.aLinkedPrograms[family].GetCount();
        return count;
    }

    // Declared before the device, which is given its address, so it is destroyed after the device.
    RecordingGLHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceProgramsTest, AShaderThatCannotBeMadeFailsItsPairOnceAndIsNeverAskedForAgain)
{
    Start(GFXDeviceHost::kContextAPIGLES2);
    const LogRecorder log;
    EXPECT_FALSE(oDevice.SetupSpecialProgram(7, 40));
    // The vertex stage fails first; the fragment one is not looked at.
    EXPECT_EQ(RecordingGL::CallsOf("glCreateShader"), (std::vector<std::string>{RecordingGL::Call("glCreateShader", GL_VERTEX_SHADER)}));
    // Index 1 is the special family. The failure is stored under the key itself, and this entry is
    // what stops the later frames from asking the driver again.
    EXPECT_EQ(oDevice.GetProgramCaches().aVertexPrograms[1].Get(7)->iName, GFXProgramCaches::kFailedName);
    // The message puts the fragment key first: 0x28 is 40, 0x07 is 7.
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Could not set up special program pair : 0x0000000000000028 - 0x0000000000000007, its draws are skipped"}));
    RecordingGL::Calls().clear();
    LogRecorder::Clear();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(oDevice.SetupSpecialProgram(7, 40));
    EXPECT_TRUE(RecordingGL::Calls().empty());
    EXPECT_TRUE(LogRecorder::Lines().empty());
    // Nothing was compiled, so nothing is counted.
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 0u);
    oDevice.Shutdown();
    // Shutdown drops the failed entry too, which would otherwise leave a count of 1.
    EXPECT_EQ(CountCaches(), 0u);
}

TEST_F(GFXDeviceProgramsTest, TheFixedFunctionBackEndHasNoProgramsAndTouchesNoCache)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    const LogRecorder log;
    EXPECT_FALSE(oDevice.SetupSpecialProgram(7, 40));
    EXPECT_FALSE(oDevice.CheckCreateSpecialFragmentProgram(40));
    EXPECT_FALSE(oDevice.LinkProgramPair(GFXProgramKeys::kKindSpecial, GFXProgramCaches::MakeLinkedKey(7, 40)));
    const uint32 keys[4] = {7, 0, 40, 0};
    EXPECT_FALSE(oDevice.SetupProgramFromDescriptor(1, keys));
    // Both switches are off there: a generic pair asks for nothing.
    EXPECT_TRUE(oDevice.SetupGenericProgramPair(0, 0x101));
    // A refusal here is not remembered as a failure: no key gets a kFailedName entry, unlike on
    // GLES2.
    EXPECT_EQ(CountCaches(), 0u);
    EXPECT_TRUE(RecordingGL::CallsOf("glCreateShader").empty());
    EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(GFXDeviceProgramsTest, FailedKeysAreListedNotTriedAgainUntilAReloadEmptiesTheCaches)
{
    Start(GFXDeviceHost::kContextAPIGLES2);
    const LogRecorder log;
    // The first token is a pair, special vertex 7 with special fragment 0x28 = 40; the second is a
    // lone generic vertex shader.
    oDevice.CompileShaderList(String("S0000000000000007V.S0000000000000028F G0000000000000080.vps"));
    // The pair's vertex shader fails: its fragment half is not asked for.
    EXPECT_EQ(RecordingGL::CallsOf("glCreateShader"),
              (std::vector<std::string>{RecordingGL::Call("glCreateShader", GL_VERTEX_SHADER), RecordingGL::Call("glCreateShader", GL_VERTEX_SHADER)}));
    // The generic key comes first although the special one was tried first. Fragment 0x28 is
    // absent because it was never tried.
    EXPECT_STREQ(oDevice.GetFailedToCompileShaderList().GetBuffer(), "G0000000000000080.vps S0000000000000007.vps");
    EXPECT_STREQ(oDevice.GetCompiledShaderList().GetBuffer(), "");
    RecordingGL::Calls().clear();
    // The failed list has the same format as the input, so it can be fed straight back; the cached
    // failures answer for both keys.
    oDevice.CompileShaderList(String("G0000000000000080.vps S0000000000000007.vps"));
    EXPECT_TRUE(RecordingGL::CallsOf("glCreateShader").empty());
    // The script's reload: nothing is made again, the failed keys are forgotten and tried on next use.
    oDevice.DestroyAllShaders(0.0f);
    EXPECT_EQ(log.CountBeginningWith("Reloading shaders..."), 1u);
    EXPECT_STREQ(oDevice.GetFailedToCompileShaderList().GetBuffer(), "");
    EXPECT_EQ(CountCaches(), 0u);
    // Still fails, but the one creation call below shows that the driver was asked again.
    EXPECT_FALSE(oDevice.CheckCreateGenericVertexProgram(0x80));
    EXPECT_EQ(RecordingGL::CallsOf("glCreateShader").size(), 1u);
}

TEST_F(GFXDeviceProgramsTest, TheFixedFunctionBackEndDestroysNothing)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    // No program 3 was ever made; the calls must return false without reaching a GL delete.
    EXPECT_FALSE(oDevice.DestroyVertexProgram(3));
    EXPECT_FALSE(oDevice.DestroyFragmentProgram(3));
    EXPECT_FALSE(oDevice.DestroyLinkedProgram(3));
    EXPECT_FALSE(oDevice.DestroyAllVertexPrograms());
    EXPECT_FALSE(oDevice.DestroyAllFragmentPrograms());
    EXPECT_FALSE(oDevice.DestroyAllLinkedPrograms());
    EXPECT_FALSE(oDevice.DestroyAllShaders(1.0f));
    EXPECT_FALSE(oDevice.LoadPackedPrograms(nullptr));
    EXPECT_EQ(oDevice.LoadLinkedProgramBinary(GFXProgramCaches::MakeLinkedKey(7, 40), true), 0u);
    EXPECT_TRUE(RecordingGL::CallsOf("glDeleteShader").empty());
    EXPECT_TRUE(RecordingGL::CallsOf("glDeleteProgram").empty());
}
}
}
