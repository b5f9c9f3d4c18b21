/*
 * Drives the application script package as Lua text and through its native callbacks, then reads
 * the Game object directly to see that both ways had the same effect. The fixture starts a game,
 * makes it the kernel's current one and only then takes back the handle table and string pool, so
 * the order in SetUp matters. The tests run tables of rows through ExpectBothFaces, or single
 * calls through RunLua and RunNative. State carries over from call to call within a test, so many
 * expected values rest on the steps above them. The last test mostly checks the package's own
 * lists of constants and functions.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
const ScriptAPIPackage& kOptionsPackage = AIScriptAPI_Application::GetInstance();
using Results = std::vector<std::string>;

// Both faces of the frame-time, option, restart and quit functions over a started game, and the
// package's constants.
class AIScriptAPI_ApplicationOptionsTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_ApplicationOptionsTest() : ScriptPackageTest(kOptionsPackage) {}

    // The base fixture goes first because it provides the kernel used here. The profile name is
    // set before the start, and a failed start ends SetUp early: the test body is then skipped,
    // but TearDown still runs.
    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        pGame->SetDataProfileName("Profile");
        ASSERT_TRUE(pGame->Start());
        pKernel->SetCurrentGame(pGame);
        // The game's start ran its runtime's calls, which took over the tables this test reads.
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
    }

    void TearDown() override
    {
        // The kernel lets go of the game before the base fixture takes its own set-up down.
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    // Runs `lua`, then checks the game; the same again on the native face.
    template <typename Check>
    void OnBothFaces(const std::string& lua, const char* function, const std::vector<QelX::AIVariable>& native, Check check)
    {
        // The check runs after each face without a reset between them, so it must hold after one
        // call and after two. It is given the face's name to print when it fails.
        RunLua(lua);
        check("lua");
        RunNative(function, native);
        check("native");
    }

    // Takes the list's accessor as a pointer to member, so one loop serves the public and the
    // deprecated functions alike, provided the count belongs to the same list. The name must match
    // exactly, case included; nullptr means that it is not in that list.
    static const ScriptAPIFunction* Find(uint32 count, const ScriptAPIFunction* (ScriptAPIPackage::*at)(uint32) const, const char* name)
    {
        for (uint32 i = 0; i < count; ++i)
            if (std::strcmp((kOptionsPackage.*at)(i)->pName, name) == 0)
                return (kOptionsPackage.*at)(i);
        return nullptr;
    }

    // Stays usable after the kernel's current game is cleared, which lets a test see that a call
    // did not reach it.
    Game* pGame = nullptr;
};

// The functions find their game through the kernel, so clearing that one pointer is enough to
// leave them without a game while pGame stays started and readable.
TEST_F(AIScriptAPI_ApplicationOptionsTest, WithoutAGameTheGettersGiveTheirEmptyResultsAndTheSettersNothing)
{
    pKernel->SetCurrentGame(nullptr);
    // A row holds the Lua text, the native function's name, its native arguments and the expected
    // results; an empty last list means that nothing is returned. The factor answers 1 rather than
    // 0, so a script that multiplies by it is left unchanged.
    ExpectBothFaces({
        {"application.getLastFrameTime ( )", "getLastFrameTime", {}, {"0"}},
        {"application.getAverageFrameTime ( )", "getAverageFrameTime", {}, {"0"}},
        {"application.getTotalFrameTime ( )", "getTotalFrameTime", {}, {"0"}},
        {"application.getFrameTimeFactor ( )", "getFrameTimeFactor", {}, {"1"}},
        {"application.getUseAverageFrameTime ( )", "getUseAverageFrameTime", {}, {"false"}},
        {"application.getOption ( application.kOptionMaxLightmapSize )", "getOption", {Number(kOptionMaxLightmapSize)}, {"0"}},
        {"application.setOption ( application.kOptionMaxLightmapSize, 7 )", "setOption", {Number(kOptionMaxLightmapSize), Number(7)}, {}},
        {"application.setMinFrameTime ( 0.5 )", "setMinFrameTime", {Number(0.5f)}, {}},
        {"application.setFrameTimeFactor ( 3 )", "setFrameTimeFactor", {Number(3)}, {}},
        {"application.setMaxFrameTime ( 0.5 )", "setMaxFrameTime", {Number(0.5f)}, {}},
        {"application.resetTotalFrameTime ( 4 )", "resetTotalFrameTime", {Number(4)}, {}},
        {"application.resetAverageFrameTime ( 5 )", "resetAverageFrameTime", {Number(5)}, {}},
        {"application.setUseAverageFrameTime ( true )", "setUseAverageFrameTime", {Boolean(true)}, {}},
        {"application.restart ( 'Other' )", "restart", {Text("Other")}, {}},
        {"application.quit ( )", "quit", {}, {}},
    });
    // Asked through Lua alone, since this function has no native callback. The quotes in the
    // result mark it as an empty text, not nil.
    EXPECT_EQ(RunLua("application.getDataProfileName ( )"), Results{"''"});
    // The rows above asked for other values, such as 7 for this option and a factor of 3. The
    // started game still has its own settings, so none of the setters reached it. The 4096 here
    // also shows that the 0 read above was the answer for no game, not the stored word.
    EXPECT_EQ(pGame->GetOption(kOptionMaxLightmapSize), 4096u);
    EXPECT_FLOAT_EQ(pGame->GetMinFrameTime(), Game::kDefaultMinFrameTime);
    EXPECT_FLOAT_EQ(pGame->GetMaxFrameTime(), Game::kDefaultMaxFrameTime);
    EXPECT_FLOAT_EQ(pGame->GetFrameTimeFactor(), 1.0f);
    EXPECT_FALSE(pGame->GetUseAverageFrameTime());
    EXPECT_FALSE(pGame->IsRestartRequested());
    EXPECT_FALSE(pGame->IsQuitRequested());
}

// Out-of-range values are moved to the nearest limit instead of being refused, and each limit is
// read back from the game after the Lua call and again after the native one.
TEST_F(AIScriptAPI_ApplicationOptionsTest, FrameTimeSettingsKeepTheirLimitsOnBothFaces)
{
    OnBothFaces("application.setMinFrameTime ( 0 )", "setMinFrameTime", {Number(0)},
                [&](const char* face) { EXPECT_FLOAT_EQ(pGame->GetMinFrameTime(), 0.0001f) << face; });
    // The longest frame time can't be set above 1, so 5 becomes 1. The later steps need a smaller
    // maximum and set it themselves.
    OnBothFaces("application.setMaxFrameTime ( 5 )", "setMaxFrameTime", {Number(5)},
                [&](const char* face) { EXPECT_FLOAT_EQ(pGame->GetMaxFrameTime(), 1.0f) << face; });
    OnBothFaces("application.setFrameTimeFactor ( -2 )", "setFrameTimeFactor", {Number(-2)},
                [&](const char* face) { EXPECT_FLOAT_EQ(pGame->GetFrameTimeFactor(), 0.0f) << face; });
    OnBothFaces("application.resetTotalFrameTime ( -3 )", "resetTotalFrameTime", {Number(-3)},
                [&](const char* face) { EXPECT_FLOAT_EQ(pGame->GetTotalFrameTime(), 0.0f) << face; });
    // The average leaves out the largest and the smallest sample, so three is the least capacity
    // that still leaves one to average: 3 - 2 = 1.
    OnBothFaces("application.resetAverageFrameTime ( 1 )", "resetAverageFrameTime", {Number(1)},
                [&](const char* face) { EXPECT_EQ(pGame->GetFrameTimeSampleCapacity(), 3u) << face; });
    // The upper end of the same range: 100 samples are cut to 64.
    OnBothFaces("application.resetAverageFrameTime ( 100 )", "resetAverageFrameTime", {Number(100)},
                [&](const char* face) { EXPECT_EQ(pGame->GetFrameTimeSampleCapacity(), 64u) << face; });
    OnBothFaces("application.setUseAverageFrameTime ( true )", "setUseAverageFrameTime", {Boolean(true)},
                [&](const char* face) { EXPECT_TRUE(pGame->GetUseAverageFrameTime()) << face; });
    // A native number 0 is a true boolean; nil is false.
    RunLua("application.setUseAverageFrameTime ( false )");
    // The Lua call above has just set the flag to false, so a true here can only come from the
    // number 0.
    RunNative("setUseAverageFrameTime", {Number(0)});
    EXPECT_TRUE(pGame->GetUseAverageFrameTime());
    // A default-made variable stands for nil.
    RunNative("setUseAverageFrameTime", {QelX::AIVariable()});
    EXPECT_FALSE(pGame->GetUseAverageFrameTime());

    // The steps above left the factor at 0 and the maximum at 1, so both are set again before any
    // frame is advanced. The total starts from 2 to show that later frames add to the reset value.
    pGame->SetFrameTimeFactor(1.0f);
    pGame->SetMaxFrameTime(0.1f);
    pGame->ResetTotalFrameTime(2.0f);
    pGame->AdvanceFrameTime(0.05f);
    // The 0.5 is cut to the maximum of 0.1 before it is counted, so the total is 2 + 0.05 + 0.1 =
    // 2.15. The samples are 0.05 and 0.1, and the average answers 0.1, not their mean of 0.075.
    pGame->AdvanceFrameTime(0.5f);
    ExpectBothFaces({
        // Clamped to the maximum.
        {"application.getLastFrameTime ( )", "getLastFrameTime", {}, {"0.1"}},
        {"application.getTotalFrameTime ( )", "getTotalFrameTime", {}, {"2.15"}},
        // Two samples: nothing is left without the largest and the smallest, so the frame's own time counts.
        {"application.getAverageFrameTime ( )", "getAverageFrameTime", {}, {"0.1"}},
        {"application.getFrameTimeFactor ( )", "getFrameTimeFactor", {}, {"1"}},
        {"application.getUseAverageFrameTime ( )", "getUseAverageFrameTime", {}, {"false"}},
    });
}

TEST_F(AIScriptAPI_ApplicationOptionsTest, OptionsStoreTheirWordByKindAndApplyTheirEffect)
{
    LogRecorder log;
    // The nil argument for the native face, matching the word nil in the Lua text.
    const QelX::AIVariable none{};
    // The first row sets only the texture quality, yet the next one reads an anisotropy level of
    // 8. The last code in the table is 95: it keeps 7.9 as 7, while a write to 96 is dropped and
    // reads back as 0.
    ExpectBothFaces({
        {"application.setOption ( application.kOptionTexturesQuality, 3 )", "setOption", {Number(kOptionTexturesQuality), Number(3)}, {}},
        {"application.getOption ( application.kOptionTexturesAnisotropyLevel )", "getOption", {Number(kOptionTexturesAnisotropyLevel)}, {"8"}},
        {"application.setOption ( application.kOptionTexturesMipmapBias, -0.5 )", "setOption", {Number(kOptionTexturesMipmapBias), Number(-0.5f)}, {}},
        {"application.getOption ( application.kOptionTexturesMipmapBias )", "getOption", {Number(kOptionTexturesMipmapBias)}, {"-0.5"}},
        {"application.getOption ( application.kOptionStereoscopic3DSeparation )", "getOption", {Number(kOptionStereoscopic3DSeparation)}, {"0.064"}},
        {"application.setOption ( application.kOptionNetworkStreams, -3.7 )", "setOption", {Number(kOptionNetworkStreams), Number(-3.7f)}, {}},
        {"application.getOption ( application.kOptionNetworkStreams )", "getOption", {Number(kOptionNetworkStreams)}, {"-3"}},
        // Unsigned words saturate at 0.
        {"application.setOption ( application.kOptionMaxLightmapSize, -3 )", "setOption", {Number(kOptionMaxLightmapSize), Number(-3)}, {}},
        {"application.getOption ( application.kOptionMaxLightmapSize )", "getOption", {Number(kOptionMaxLightmapSize)}, {"0"}},
        {"application.setOption ( application.kOptionUseSoftParticles, true )", "setOption", {Number(kOptionUseSoftParticles), Boolean(true)}, {}},
        {"application.getOption ( application.kOptionUseSoftParticles )", "getOption", {Number(kOptionUseSoftParticles)}, {"1"}},
        // A number given as text is not read here, nor is nil.
        {"application.setOption ( application.kOptionMaxDynamicFontSize, '512' )", "setOption", {Number(kOptionMaxDynamicFontSize), Text("512")}, {}},
        {"application.getOption ( application.kOptionMaxDynamicFontSize )", "getOption", {Number(kOptionMaxDynamicFontSize)}, {"0"}},
        {"application.setOption ( application.kOptionMaxJoypadsAllowed, nil )", "setOption", {Number(kOptionMaxJoypadsAllowed), none}, {}},
        {"application.getOption ( application.kOptionMaxJoypadsAllowed )", "getOption", {Number(kOptionMaxJoypadsAllowed)}, {"0"}},
        // The words past the options with an effect are stored as they are; codes past the table are ignored.
        {"application.setOption ( 77, 5 )", "setOption", {Number(77), Number(5)}, {}},
        {"application.getOption ( 77 )", "getOption", {Number(77)}, {"5"}},
        {"application.setOption ( 95, 7.9 )", "setOption", {Number(95), Number(7.9f)}, {}},
        {"application.getOption ( 95 )", "getOption", {Number(95)}, {"7"}},
        {"application.setOption ( 96, 3 )", "setOption", {Number(96), Number(3)}, {}},
        {"application.getOption ( 96 )", "getOption", {Number(96)}, {"0"}},
        {"application.getOption ( 100000 )", "getOption", {Number(100000)}, {"0"}},
    });
    // Read from the game itself, to show that the words are kept there and not in the script
    // package.
    EXPECT_EQ(pGame->GetOption(77), 5u);
    EXPECT_EQ(pGame->GetOption(95), 7u);

    // A refused value is stored all the same, with its warning.
    LogRecorder::Clear();
    // Set from Lua and read back natively, so the two faces must share one stored word. The log
    // was cleared first to keep warnings from the rows above out of the count.
    EXPECT_EQ(RunLua("application.setOption ( application.kOptionDynamicShadowsBufferCount, 7 )"), Results{});
    EXPECT_EQ(RunNative("getOption", {Number(kOptionDynamicShadowsBufferCount)}), Results{"7"});
    // The whole list is compared, so a second warning would fail the test as surely as a missing
    // one.
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"});

    // Without a sound device there is no volume to read, and this part is passed over.
    if (SNDDevice* sound = pKernel->GetSNDDevice())
    {
        // The option counts in hundredths and the device in fractions: 50 becomes 0.5.
        RunNative("setOption", {Number(kOptionAudioMasterVolume), Number(50)});
        EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.5f);
    }
}

// The profile name lasts from call to call: it goes from Profile to Other to Third, and a restart
// without an argument keeps the latest one on either face.
TEST_F(AIScriptAPI_ApplicationOptionsTest, RestartTakesAnOptionalDataProfileAndQuitAsksToQuit)
{
    EXPECT_EQ(RunLua("application.getDataProfileName ( )"), Results{"'Profile'"});
    RunLua("application.restart ( )");
    EXPECT_TRUE(pGame->IsRestartRequested());
    EXPECT_EQ(pGame->GetDataProfileName(), String("Profile"));
    RunNative("restart", {Text("Other")});
    EXPECT_EQ(pGame->GetDataProfileName(), String("Other"));
    RunLua("application.restart ( 'Third' )");
    EXPECT_EQ(pGame->GetDataProfileName(), String("Third"));
    RunNative("restart", {});
    EXPECT_EQ(pGame->GetDataProfileName(), String("Third"));
    // A profile that would lead the data root out of the data folder is refused; the restart stands.
    LogRecorder log;
    // The names cover a step up at the start, an absolute path, a climb hidden in the middle, a
    // web address and a drive letter. Profiles/../../Up goes down one folder and up two, so it
    // ends above where it began.
    for (const char* escape : {"../Up", "/etc", "Profiles/../../Up", "http://example.invalid/Data", "C:\\Data"})
    {
        RunNative("restart", {Text(escape)});
        EXPECT_EQ(pGame->GetDataProfileName(), String("Third")) << escape;
    }
    // One log line for each of the five refused names.
    EXPECT_EQ(LogRecorder::CountBeginningWith("application.restart : data profile name '"), 5u);
    // A slash alone is no reason for refusal: a profile may sit in a subfolder as long as it stays
    // inside.
    RunLua("application.restart ( 'Profiles/Low' )");
    EXPECT_EQ(pGame->GetDataProfileName(), String("Profiles/Low"));
    // The many restarts above must not have set the quit request, which is a flag of its own.
    EXPECT_FALSE(pGame->IsQuitRequested());
    RunLua("application.quit ( )");
    EXPECT_TRUE(pGame->IsQuitRequested());
}

TEST_F(AIScriptAPI_ApplicationOptionsTest, ConstantsAndNativeFacesFollowThePackagesLists)
{
    // Values are compared as the text Lua gives for them. The last name is an internal constant,
    // so a script finds nothing under it and reads nil, though the package lists it separately
    // below.
    const struct
    {
        const char* pLua;
        const char* pExpected;
    } constants[] = {{"application.kStatusSaving", "3"},
                     {"application.kStatusNone", "1"},
                     {"application.kOptionFullscreen", "0"},
                     {"application.kOptionStereoscopic3DDistortionCoefficient2", "65"},
                     {"application.kOptionOffscreenRenderingAntialiasingSampleCount", "76"},
                     {"application.kResourceTypePixelMap", "24"},
                     {"application.kPropertyHeight", "2"},
                     {"application.kDistantEnvironmentSendMethodPOST", "1"},
                     {"application.kStereoscopic3DModeOverUnderNoStretch", "6"},
                     {"application.kOptionDumpShaders", "nil"}};
    for (const auto& constant : constants)
        EXPECT_EQ(RunLua(constant.pLua), Results{constant.pExpected}) << constant.pLua;
    // The public list: 4 status, 68 option, 14 resource type, 2 property, 2 send method and 7 stereo
    // mode constants, in that order.
    ASSERT_EQ(kOptionsPackage.GetConstantCount(), 97u);
    // The groups follow from the counts: status takes indexes 0 to 3, options 4 to 71, resource
    // types 72 to 85, properties 86 and 87, send methods 88 and 89, and stereo modes 90 to 96. A
    // constant added in the middle moves those after it. The count is asserted first so that these
    // indexes exist.
    EXPECT_STREQ(kOptionsPackage.GetConstantAt(4)->pName, "kOptionFullscreen");
    EXPECT_STREQ(kOptionsPackage.GetConstantAt(71)->pName, "kOptionOffscreenRenderingAntialiasingSampleCount");
    EXPECT_STREQ(kOptionsPackage.GetConstantAt(72)->pName, "kResourceTypeAIModel");
    EXPECT_STREQ(kOptionsPackage.GetConstantAt(96)->pName, "kStereoscopic3DModeOverUnderNoStretch");
    ASSERT_EQ(kOptionsPackage.GetInternalConstantCount(), 1u);
    EXPECT_STREQ(kOptionsPackage.GetInternalConstantAt(0)->pName, "kOptionDumpShaders");
    EXPECT_EQ(kOptionsPackage.GetInternalConstantAt(0)->fValue, 29.0f);
    EXPECT_EQ(kOptionsPackage.GetInternalConstantAt(0)->iFlags, 1u);

    // getDefaultUser and getCurrentUser share the one callback plug-ins know; the profile name and
    // the retired functions have none.
    const uint32 count = kOptionsPackage.GetFunctionCount();
    // The keys are written out as numbers, so a changed key in the package's table fails here even
    // if the function's name stays the same.
    EXPECT_EQ(Find(count, &ScriptAPIPackage::GetFunctionAt, "getDefaultUser")->iNativeKey, 0x93fd7202u);
    EXPECT_EQ(Find(count, &ScriptAPIPackage::GetFunctionAt, "getCurrentUser")->pNativeCallback, nullptr);
    EXPECT_EQ(Find(count, &ScriptAPIPackage::GetFunctionAt, "getDataProfileName")->pNativeCallback, nullptr);
    EXPECT_EQ(Find(count, &ScriptAPIPackage::GetFunctionAt, "flushAIEvents")->iNativeKey, 0xc23e914du);
    for (uint32 i = 0; i < kOptionsPackage.GetDeprecatedFunctionCount(); ++i)
        EXPECT_EQ(kOptionsPackage.GetDeprecatedFunctionAt(i)->pNativeCallback, nullptr) << kOptionsPackage.GetDeprecatedFunctionAt(i)->pName;
    // Looked up in the deprecated list, with that list's own count and accessor.
    EXPECT_NE(Find(kOptionsPackage.GetDeprecatedFunctionCount(), &ScriptAPIPackage::GetDeprecatedFunctionAt, "saveCurrentUserScreen"), nullptr);

    // One native-only callback, the retained-backing texture's, under its fixed key.
    ASSERT_EQ(kOptionsPackage.GetNativeOnlyFunctionCount(), 1u);
    // The reverse of the Lua-only functions above: this entry has a native key but no Lua
    // callback.
    const ScriptAPIFunction* retained = kOptionsPackage.GetNativeOnlyFunctionAt(0);
    EXPECT_STREQ(retained->pName, "getRetainedBackingTextureHandle");
    EXPECT_EQ(retained->iNativeKey, 0xa919181du);
    EXPECT_EQ(retained->pCallback, nullptr);
}
}
}
