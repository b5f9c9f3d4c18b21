// The microphone package on the kernel's sound device, whose microphone hears a scripted capture
// source.
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Microphone.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/SNDScriptedCapture.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/HostCacheCallbacks.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/NullAudioDrivers.h"
#include "Tests/Support/PlayedCache.h"
#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/SoundStreamTestSupport.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;
using Values = std::vector<std::string>;

// Bases are built in the order they are listed and destroyed in reverse, so the null drivers are
// there before the sound kernel starts and until after it has gone.
class AIScriptAPI_MicrophoneThreads : private Testing::NullAudioDrivers, public Testing::SoundKernelTestOn<Testing::ScriptPackageTest>
{
protected:
    AIScriptAPI_MicrophoneThreads() : SoundKernelTestOn(AIScriptAPI_Microphone::GetInstance()) {}

    void SetUp() override
    {
        // Brings up the kernel whose host receives the cache below.
        SoundKernelTestOn::SetUp();
        // The backend is handed the address of a fixture member, so TearDown has to take it back
        // before the fixture dies.
        AudioBackend_OpenAL::SetCaptureSource(&oSource);
        oCache.Install(pKernel->GetHost());
        // The script sees the table through a handle, while the tests read the same object
        // directly.
        oTable = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindTable, &aTable));
    }
    void TearDown() override
    {
        // The microphone stops first, so that it is no longer capturing when its source is taken
        // away.
        Device()->EnableMicrophone(false);
        AudioBackend_OpenAL::SetCaptureSource(nullptr);
        Testing::PlayedCache::Remove(pKernel->GetHost());
        // Last, because the lines above still need the device and the kernel.
        SoundKernelTestOn::TearDown();
    }

    // Frames until the microphone has heard all of the clip that `microphone.enable` started.
    void Drain()
    {
        // A limit of 20 seconds keeps a microphone that never finishes from hanging the run.
        // Reaching it reports nothing here; the caller's own checks fail instead. The steady clock
        // is not moved by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!oSource.IsClipDelivered() && std::chrono::steady_clock::now() < deadline)
        {
            Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more update after the source reports the end, so that the last samples handed over
        // are processed too.
        Update();
    }
    void Update() { Device()->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f)); }
    // A failed assertion here leaves only this helper: the test is marked as failed but goes on.
    void SetClip(const std::vector<int16>& clip) { ASSERT_TRUE(oSource.SetClip(clip.data(), uint32(clip.size()), false)); }

    SNDScriptedCapture oSource;
    // What the cache stores, served to the file layer as a cache serves its files.
    Testing::PlayedCache oCache;
    // Outlives the single calls, so what both faces append gathers in it.
    AIVariable::Table aTable;
    QelX::AIVariable oTable;
};

TEST_F(AIScriptAPI_MicrophoneThreads, TheListHoldsEighteenFunctionsWithBothFaces)
{
    const ScriptAPIPackage& package = AIScriptAPI_Microphone::GetInstance();
    EXPECT_STREQ(package.GetName(), "microphone");
    EXPECT_EQ(package.GetFunctionCount(), 18u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    EXPECT_EQ(package.GetInternalFunctionCount(), 0u);
    EXPECT_EQ(package.GetDeprecatedFunctionCount(), 0u);
    // As many as the package has functions, so none of them lacks a native entry.
    EXPECT_EQ(ExpectPublicRowsRegistered(), 18u);
    ExpectRegisteredBetween("mesh", "music");
}

TEST_F(AIScriptAPI_MicrophoneThreads, TheSpectrumWidthGoesToTheNearerPowerOfTwo)
{
    // A width halfway between two powers goes to the lower: 48 lies 16 from both 32 and 64 and
    // gives 32, while 50 gives 64. The top is 256, so 1000 ends there. Zero and negative widths
    // give 2, although 1 is kept as it is.
    const std::pair<float, const char*> cases[] = {{48, "32"}, {50, "64"}, {0, "2"},     {1000, "256"}, {1, "1"},
                                                   {3, "2"},   {64, "64"}, {96, "64"},  {257, "256"},  {-5, "2"}};
    for (const auto& [width, stored] : cases)
        ExpectSequence({{"setSpectrumWidth", {Number(width)}, {}}, {"getSpectrumWidth", {}, {stored}}});
}

TEST_F(AIScriptAPI_MicrophoneThreads, RateQualityAndLevelReachTheSoundDevice)
{
    ExpectSequence({{"setRate", {Number(9000)}, {}}, {"setRecordingQuality", {Number(2)}, {}}, {"getActivityLevel", {}, {"0"}}});
    // 9000 is not kept as given: the device settles on 8000.
    EXPECT_EQ(Device()->GetMicrophoneRate(), 8000u);
    // A quality of 2 is held to 1.
    EXPECT_EQ(Device()->GetMicrophoneRecordingQuality(), 1.0f);
    for (const bool native : {false, true})
    {
        // The peak of 8192 is a quarter of the 16-bit full scale, 8192 / 32768 = 0.25, which is
        // the level expected below. The clip is set before the microphone is enabled, in each pass
        // anew.
        SetClip(Testing::MakeTone(300.0, 0.3, 8000, 8192.0));
        EXPECT_EQ(RunFace(native, "microphone.enable ( true )", "enable", {Boolean(true)}), Values{"true"});
        Drain();
        EXPECT_EQ(RunFace(native, "microphone.getActivityLevel ( )", "getActivityLevel", {}), Values{"0.25"});
        // Any value but nil or false counts as true, in both faces.
        EXPECT_EQ(RunFace(native, "microphone.enable ( false )", "enable", {Boolean(false)}), Values{"true"});
        // The first call turned the microphone off, so this one finds nothing to do and says
        // false.
        EXPECT_EQ(RunFace(native, "microphone.enable ( false )", "enable", {Boolean(false)}), Values{"false"});
    }
}

TEST_F(AIScriptAPI_MicrophoneThreads, SpectrumLevelsAreAppendedToTheTable)
{
    // The analyzer is still on at the end of a pass, so the lambda switches it off; otherwise the
    // first call of the second pass would not meet a disabled one.
    ExpectSequence({{"getSpectrumLevels", {oTable}, {"false"}}, {"enableSpectrumAnalyzer", {Boolean(true)}, {"true"}}, {"setSpectrumWidth", {Number(16)}, {}}},
                   [&] { Device()->EnableMicrophoneSpectrumAnalyzer(false); });
    // A call that returned false must not have added anything.
    EXPECT_EQ(aTable.GetCount(), 0u);
    // The tone makes 201 whole cycles in every 1024 samples, and its length comes to 4096 samples,
    // four such stretches.
    SetClip(Testing::MakeTone(201 * 11025.0 / 1024, 4096.0 / 11025, 11025, 8000.0));
    ASSERT_TRUE(Device()->EnableMicrophone(true));
    Drain();
    // Not emptied first: two calls leave twice the width.
    ExpectSequence({{"getSpectrumLevels", {oTable}, {"true"}}});
    // Sixteen levels from each face. Asserted, because the loop reads all 32.
    ASSERT_EQ(aTable.GetCount(), 32u);
    // No update falls between the two calls, so both halves must match the same sixteen device
    // levels, which i % 16 picks out.
    for (uint32 i = 0; i < 32; ++i)
        EXPECT_EQ(aTable[i].GetNumberValue(), Device()->GetMicrophoneSpectrumLevel(i % 16)) << i;
    // Guards against a comparison of nothing but silence.
    EXPECT_GT(aTable[5].GetNumberValue(), 10.0f);
    // No table: nothing to append to.
    ExpectSequence({{"getSpectrumLevels", {QelX::AIVariable()}, {"false"}}, {"enableSpectrumAnalyzer", {Boolean(false)}, {"true"}},
                    {"getSpectrumLevels", {oTable}, {"false"}}});
    // Neither the call without a table nor the one with the analyzer off has added to the earlier
    // levels.
    EXPECT_EQ(aTable.GetCount(), 32u);
}

TEST_F(AIScriptAPI_MicrophoneThreads, ARecordingIsStoredUnderAConfinedCacheNameAndLoadsAsAMusic)
{
    // A null pStored marks a name that must be refused, and pWarning then holds the text the log
    // has to contain.
    struct Case
    {
        const char* pName;
        const char* pStored;
        const char* pWarning;
    };
    const Case cases[] = {
        // The cache keeps it where a music of that name is looked for.
        {"voice", "Resources/Musics/voice.mus", nullptr},
        // A name that would leave the cache stores nothing.
        {"../voice", nullptr, "'../voice.mus'"},
        {"Saves/voice", nullptr, "'Saves/voice.mus'"},
    };
    for (const bool native : {false, true})
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pName) + (native ? " (native)" : ""));
            // Emptied for each case, so that the file counts below speak of this recording alone.
            oCache.aFiles.clear();
            Testing::LogRecorder log;
            SetClip(Testing::MakeTone(300.0, 0.5, 11025, 8000.0));
            ASSERT_TRUE(Device()->EnableMicrophone(true));
            const std::string start = std::string("microphone.startRecordingAsMusic ( '") + test.pName + "' )";
            // True even for the names that are refused: the refusal shows only in the warning and
            // in the empty cache, not in this result.
            EXPECT_EQ(RunFace(native, start.c_str(), "startRecordingAsMusic", {Text(test.pName)}), Values{"true"});
            // A second start while one recording is running is turned down, and the first goes on.
            EXPECT_EQ(RunFace(native, start.c_str(), "startRecordingAsMusic", {Text(test.pName)}), Values{"false"});
            // The whole clip has to be heard before the stop, or the stored music would be shorter
            // than its half second.
            Drain();
            EXPECT_TRUE(RunFace(native, "microphone.stopRecording ( )", "stopRecording", {}).empty());
            Device()->EnableMicrophone(false);
            if (!test.pStored)
            {
                EXPECT_TRUE(oCache.aFiles.empty());
                // Exactly one warning, asserted before the first is read.
                ASSERT_EQ(log.Warnings().size(), 1u);
                EXPECT_NE(log.Warnings()[0].find(test.pWarning), std::string::npos) << log.Warnings()[0];
                continue;
            }
            ASSERT_EQ(oCache.aFiles.size(), 1u);
            EXPECT_EQ(oCache.aFiles.begin()->first, test.pStored);
            // The client's cache answers for its keys under the data folder.
            oCache.aFiles[oFolder.Path() + "/" + test.pStored] = oCache.aFiles.begin()->second;
            // Closes the circle: the stored bytes are found under the plain name and load as a
            // playable music.
            SNDMusic* music = GetMusic(test.pName);
            ASSERT_NE(music, nullptr);
            EXPECT_NE(music->GetDeviceObject(), 0u);
            EXPECT_NEAR(music->GetLength(), 0.5f, 0.1f);
        }
}

TEST_F(AIScriptAPI_MicrophoneThreads, DiffusionStartsAndStops)
{
    // The sequence needs a running microphone. Diffusion and recording shut each other out: while
    // one runs, starting either gives false. The list ends by stopping the recording, so the
    // second face starts from rest without a reset.
    ASSERT_TRUE(Device()->EnableMicrophone(true));
    ExpectSequence({{"startDiffusion", {}, {"true"}}, {"startDiffusion", {}, {"false"}}, {"startRecordingAsMusic", {Text("voice")}, {"false"}},
                    {"stopDiffusion", {}, {}}, {"startRecordingAsMusic", {Text("voice")}, {"true"}}, {"startDiffusion", {}, {"false"}},
                    {"stopRecording", {}, {}}});
    EXPECT_FALSE(Device()->IsMicrophoneRecording());
}

TEST_F(AIScriptAPI_MicrophoneThreads, TheDiffusionListIsTheCurrentUsers)
{
    // Adding 7 twice gives true both times but keeps one entry, so the count is 2 after 9.5, which
    // is stored as 9. Removing 7 moves 9 down to index 0, and an index past the end gives nil. The
    // list is emptied at the end, so the second face begins as the first did.
    const std::vector<Call> calls = {
        {"addUserToDiffusionList", {Number(7)}, {"true"}},
        {"addUserToDiffusionList", {Number(7)}, {"true"}},
        {"addUserToDiffusionList", {Number(9.5f)}, {"true"}},
        {"getDiffusionListUserCount", {}, {"2"}},
        {"isUserInDiffusionList", {Number(9)}, {"true"}},
        {"getDiffusionListUserIDAt", {Number(0)}, {"7"}},
        {"getDiffusionListUserIDAt", {Number(1)}, {"9"}},
        {"getDiffusionListUserIDAt", {Number(2)}, {"nil"}},
        {"removeUserFromDiffusionList", {Number(7)}, {}},
        {"isUserInDiffusionList", {Number(7)}, {"false"}},
        {"getDiffusionListUserIDAt", {Number(0)}, {"9"}},
        {"emptyDiffusionList", {}, {}},
        {"getDiffusionListUserCount", {}, {"0"}},
    };
    // Without a running game: the defaults.
    ExpectSequence({{"addUserToDiffusionList", {Number(7)}, {"false"}},
                    {"isUserInDiffusionList", {Number(7)}, {"false"}},
                    {"getDiffusionListUserCount", {}, {"0"}},
                    {"getDiffusionListUserIDAt", {Number(0)}, {"nil"}},
                    {"removeUserFromDiffusionList", {Number(7)}, {}},
                    {"emptyDiffusionList", {}, {}}});
    // Read from the sound fixture's root folder.
    oFolder.Write("Games/Talk.gam", Testing::GameFiles::Bytes(Tools::GameDescription()));
    Game* game = pKernel->GetGameFactory()->GetGame("Talk");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    // From here on there is a current user, whose player holds the list; the same calls that gave
    // defaults above now take effect.
    StartUserGame(game, NewAIModel("UserAI", {}));
    ExpectSequence(calls);
    // Read from the player itself, which shows that the script calls changed the list of the main
    // user.
    EXPECT_EQ(game->GetPlayer(game->GetMainUserID())->GetDiffusionList().GetCount(), 0u);
    // The kernel lets go of the game before the fixture is torn down.
    pKernel->SetCurrentGame(nullptr);
}
}
}
