/*
 * Checks the music script package against a real scene: each call goes in through Lua or the
 * native face, and its effect is read from the scene's sound manager and from the sound device. A
 * play call sets the music the scene goes to next, and the manager's Update carries out the fades
 * and makes that music the current one, so tests look at the next music right after a call or step
 * the manager first. Tables of cases build on one another within a pass, and each pass begins by
 * stopping the music. The last test follows reverb from the scene package to the captured sound.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/LoopbackCapture.h"
#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

// The music package over a scene ("hScene") whose list holds "Low" at 0 and "High" at 1, on the
// kernel's sound device with the loopback output; "hOther" is a handle of another kind to the scene.
class AIScriptAPI_MusicTest : public Testing::SoundKernelTestOn<Testing::ScriptPackageTest>
{
protected:
    AIScriptAPI_MusicTest() : SoundKernelTestOn(AIScriptAPI_Music::GetInstance()) {}

    void SetUp() override
    {
        SoundKernelTestOn::SetUp();
        // The files have to be written before GetMusic can load them.
        WriteMusic("Low", 200.0, 4.0);
        WriteMusic("High", 800.0, 4.0);
        pLow = GetMusic("Low");
        pHigh = GetMusic("High");
        // On failure this leaves SetUp before the scene is made, which is why TearDown tests
        // pScene first.
        ASSERT_TRUE(pLow && pHigh);
        pScene = NewScene("Level");
        Music().SetMusic(0, pLow);
        Music().SetMusic(1, pHigh);
        oScene = Global("hScene", ScriptHandleTable::kKindScene, pScene);
        // Points to the very same scene, so a call that refuses this handle can do so only by its
        // kind, not by a bad target.
        oOther = Global("hOther", ScriptHandleTable::kKindObject, pScene);
    }
    void TearDown() override
    {
        // The manager lets go of its musics while the kernel and the device are still up; the base
        // takes those down afterwards.
        if (pScene)
            Music().Clear();
        SoundKernelTestOn::TearDown();
    }

    // Makes one handle reachable from both faces: as a Lua global holding it as light userdata,
    // and as the returned variable for native calls. Both carry the same number, so a case means
    // the same target either way.
    QelX::AIVariable Global(const char* name, uint8 kind, void* target)
    {
        const uint64 handle = oHandles.AddHandle(kind, target);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle)));
        lua_setglobal(pState, name);
        return Testing::Handle(handle);
    }

    // Needs the scene, so it must not be used before SetUp has made it.
    SceneSoundManager& Music() const { return pScene->GetSoundManager(); }
    // The name of the music the scene goes to, "" for silence.
    std::string Next() const { return Music().GetNextMusic() ? Music().GetNextMusic()->GetName().GetBuffer() : ""; }
    // Asks for the channel of the next music, which has a meaning only while there is one; the
    // caller skips it when silence is expected.
    float NextProgress() const { return Device()->GetChannelPlaybackProgress(Music().GetNextChannel()); }

    SNDMusic* pLow = nullptr;
    SNDMusic* pHigh = nullptr;
    Scene* pScene = nullptr;
    QelX::AIVariable oScene, oOther;
};

// Index arguments are brought to a whole number from 0 up: 0.9 plays index 0, "Low", and so does
// -3. Calls with a wrong or nil handle change nothing, so the "High" of the case before stays,
// with its progress of 0. Index 2 is past the two musics and leads to silence.
TEST_F(AIScriptAPI_MusicTest, PlayCrossFadesToAnIndexFromTheGivenProgress)
{
    struct Case
    {
        const char* pLua;
        std::vector<QelX::AIVariable> aNative;
        const char* pNext;
        float fProgress;
    };
    // Each case starts from the one before; the progress is that of the music the scene goes to.
    const Case cases[] = {
        {"music.play ( hScene, 1, 0 )", {oScene, Number(1), Number(0)}, "High", 0.0f},
        {"music.play ( hScene, 0.9, 2, 0.5 )", {oScene, Number(0.9f), Number(2), Number(0.5f)}, "Low", 0.5f},
        // The progress counts only as the last argument.
        {"music.play ( hScene, 1, 2, 0.5, 1 )", {oScene, Number(1), Number(2), Number(0.5f), Number(1)}, "High", 0.0f},
        {"music.play ( hOther, 0, 0 )", {oOther, Number(0), Number(0)}, "High", 0.0f},
        {"music.play ( nil, 0, 0 )", {QelX::AIVariable(), Number(0), Number(0)}, "High", 0.0f},
        {"music.play ( hScene, -3, 0, 0.25 )", {oScene, Number(-3), Number(0), Number(0.25f)}, "Low", 0.25f},
        // An index without a music fades to silence.
        {"music.play ( hScene, 2, 1 )", {oScene, Number(2), Number(1)}, "", 0.0f},
    };
    for (const bool native : {false, true})
    {
        // The first pass ends on a fade to silence; the second has to start from rest like the
        // first.
        Music().StopMusic();
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            // The function returns no values at all, not even nil.
            EXPECT_TRUE(RunFace(native, test.pLua, "play", test.aNative).empty());
            EXPECT_EQ(Next(), test.pNext);
            if (*test.pNext)
            {
                // The tolerance leaves room for the little that may be played between the start
                // and this reading.
                EXPECT_NEAR(NextProgress(), test.fProgress, 0.01f);
            }
        }
    }
}

TEST_F(AIScriptAPI_MusicTest, PauseResumeStopAndVolumeReachTheScenesMusic)
{
    // The three last members are the state expected after the call and the step, not arguments. An
    // empty pCurrent means that no music is current, and bPaused is then not looked at.
    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        // After a step of `fStep` seconds.
        float fStep;
        bool bPaused;
        float fVolume;
        const char* pCurrent;
    };
    // The two stop calls share one fade. After the first and its step of 0.5 the music is still
    // current; the second call does not begin a new half second, since a step of 0.1 then ends it.
    // In the last case the volume stays at 0.75 because the nil handle is refused and a step of 0
    // does not move the fade that is still under way.
    const Case cases[] = {
        {"music.play ( hScene, 0, 0 )", "play", {oScene, Number(0), Number(0)}, 0.1f, false, 1.0f, "Low"},
        {"music.pause ( hScene, 3 )", "pause", {oScene, Number(3)}, 0.0f, true, 1.0f, "Low"},
        {"music.resume ( hOther, 0 )", "resume", {oOther, Number(0)}, 0.0f, true, 1.0f, "Low"},
        {"music.resume ( hScene, 3 )", "resume", {oScene, Number(3)}, 0.0f, false, 1.0f, "Low"},
        {"music.stop ( hOther, 0 )", "stop", {oOther, Number(0)}, 0.0f, false, 1.0f, "Low"},
        // The music fades out over the given time, then stops.
        {"music.stop ( hScene, 0.5 )", "stop", {oScene, Number(0.5f)}, 0.5f, false, 1.0f, "Low"},
        {"music.stop ( hScene, 0.5 )", "stop", {oScene, Number(0.5f)}, 0.1f, false, 1.0f, ""},
        {"music.setVolume ( hScene, 0.5, 0 )", "setVolume", {oScene, Number(0.5f), Number(0)}, 0.0f, false, 0.5f, ""},
        // Half of the two seconds' fade covers half of the way.
        {"music.setVolume ( hScene, 1, 2 )", "setVolume", {oScene, Number(1), Number(2)}, 1.0f, false, 0.75f, ""},
        {"music.setVolume ( nil, 0, 0 )", "setVolume", {QelX::AIVariable(), Number(0), Number(0)}, 0.0f, false, 0.75f, ""},
    };
    for (const bool native : {false, true})
    {
        Music().StopMusic();
        // A pass ends with the volume at 0.75 in the middle of a fade; setting it with no fade
        // time puts it back at once.
        Music().SetVolume(1.0f, 0.0f);
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            EXPECT_TRUE(RunFace(native, test.pLua, test.pFunction, test.aNative).empty());
            // The step comes after the call, since a fade moves and a next music becomes current
            // only here. Several cases step by 0, to look at the state just as the call left it.
            Music().Update(test.fStep);
            EXPECT_FLOAT_EQ(Music().GetVolume(), test.fVolume);
            // One side is a std::string, so the texts are compared and not the pointers.
            EXPECT_EQ(Music().GetCurrentMusic() ? Music().GetCurrentMusic()->GetName().GetBuffer() : "", std::string(test.pCurrent));
            if (*test.pCurrent)
            {
                // Asks the device and not the manager, which shows that the pause reached the
                // channel that is playing.
                EXPECT_EQ(Device()->IsChannelPaused(Music().GetCurrentChannel()), test.bPaused);
            }
        }
    }
}

TEST_F(AIScriptAPI_MusicTest, ProgressIsTheCurrentMusicsPlace)
{
    // With no music, a valid scene gives the same 0 as a refused handle, so these cases must run
    // before anything is started.
    const std::vector<Case> silent = {
        {"music.getPlaybackProgress ( hScene )", "getPlaybackProgress", {oScene}, {"0"}},
        {"music.getPlaybackProgress ( hOther )", "getPlaybackProgress", {oOther}, {"0"}},
        {"music.getPlaybackProgress ( nil )", "getPlaybackProgress", {QelX::AIVariable()}, {"0"}},
    };
    ExpectBothFaces(silent);
    Music().SetCurrentMusic(pHigh, 0.0f, 0.25f);
    // Makes the music current. The progress asked for is that of the current music, not of the one
    // being gone to.
    Music().Update(0.1f);
    // Only the right handle now sees the 0.25; the other two still get the default, which tells a
    // refusal from silence.
    ExpectBothFaces({{"music.getPlaybackProgress ( hScene )", "getPlaybackProgress", {oScene}, {"0.25"}}, silent[1], silent[2]});
}

TEST_F(AIScriptAPI_MusicTest, PlayAdditionalStartsAMusicByItsOwnName)
{
    // Written to the resources but not put in the scene's list, so it can be found only by its
    // name.
    WriteMusic("Extra", 400.0, 1.0);
    struct Case
    {
        const char* pLua;
        std::vector<QelX::AIVariable> aNative;
        const char* pResult;
        const char* pNext;
    };
    // A name that cannot be loaded gives false and leaves the music as it was. An empty name is
    // not a failure: it gives true and goes to silence. The path with ".." would lead back to a
    // file that does exist, "Low", and is refused all the same.
    const Case cases[] = {
        {"music.playAdditional ( hScene, 'Extra', 0 )", {oScene, Text("Extra"), Number(0)}, "true", "Extra"},
        {"music.playAdditional ( hScene, 'Missing', 0 )", {oScene, Text("Missing"), Number(0)}, "false", "Extra"},
        // Only what the resources folder holds.
        {"music.playAdditional ( hScene, '../Resources/Musics/Low', 0 )", {oScene, Text("../Resources/Musics/Low"), Number(0)}, "false", "Extra"},
        {"music.playAdditional ( hOther, 'High', 0 )", {oOther, Text("High"), Number(0)}, "false", "Extra"},
        {"music.playAdditional ( hScene, '', 1 )", {oScene, Text(""), Number(1)}, "true", ""},
        {"music.playAdditional ( hScene, 'High', 0 )", {oScene, Text("High"), Number(0)}, "true", "High"},
        // A missing name is the empty one.
        {"music.playAdditional ( hScene )", {oScene}, "true", ""},
    };
    for (const bool native : {false, true})
    {
        Music().StopMusic();
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            EXPECT_EQ(RunFace(native, test.pLua, "playAdditional", test.aNative), std::vector<std::string>{test.pResult});
            EXPECT_EQ(Next(), test.pNext);
        }
    }
    // The scene holds the only reference the call took.
    Music().SetCurrentMusic(nullptr, 0.0f, 0.0f);
    // The change takes place in the step, so without it the scene could still hold the last music.
    Music().Update(0.1f);
    // FindResource only looks for what is loaded, so null means that "Extra" was released when the
    // scene left it.
    EXPECT_EQ(SoundFactory()->FindResource(SNDMusic::kResourceType, String("Extra"), String()), nullptr);
}

TEST_F(AIScriptAPI_MusicTest, TheListsHoldSevenFunctionsAndTwoInternalOnes)
{
    const ScriptAPIPackage& package = AIScriptAPI_Music::GetInstance();
    EXPECT_STREQ(package.GetName(), "music");
    const char* const names[] = {"play", "pause", "resume", "stop", "setVolume", "getPlaybackProgress", "playAdditional"};
    // Asserted, because the loop indexes the names by the package's own count.
    ASSERT_EQ(package.GetFunctionCount(), std::size(names));
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* function = package.GetFunctionAt(i);
        // Compared position by position, so a changed order fails as well as a changed name.
        EXPECT_STREQ(function->pName, names[i]);
        EXPECT_NE(function->pNativeCallback, nullptr) << names[i];
        // The key stored in the row has to match the one made from the package and function names,
        // or a native caller looking it up by name would miss it.
        EXPECT_EQ(function->iNativeKey, ScriptNativeKey::Of("music", names[i])) << names[i];
        EXPECT_EQ(function->iFlags, 0u) << names[i];
    }
    EXPECT_STREQ(package.GetFunctionAt(6)->pArguments, "hScene, sMusicName, nFadeTime");
    // The counts are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(package.GetConstantCount() + package.GetDeprecatedFunctionCount() + package.GetNativeOnlyFunctionCount(), 0u);
    ASSERT_EQ(package.GetInternalFunctionCount(), 2u);
    // The spectrum is not analysed: scripts get nothing and 0.
    lua_getglobal(pState, "music");
    for (uint32 i = 0; i < 2; ++i)
    {
        const ScriptAPIFunction* function = package.GetInternalFunctionAt(i);
        EXPECT_EQ(function->iFlags, 1u);
        // Without a native callback these two can be called from Lua alone, which is why they are
        // tried through RunLua below.
        EXPECT_EQ(function->pNativeCallback, nullptr);
        // The internal functions are put into the Lua table by hand here. Setting the field takes
        // the function off the stack, so the table is on top again for the next round.
        lua_pushcfunction(pState, function->pCallback);
        lua_setfield(pState, -2, function->pName);
    }
    // Removes the table pushed before the loop and leaves the stack as it was found.
    lua_pop(pState, 1);
    EXPECT_TRUE(RunLua("music.enableSpectrumAnalyzer ( hScene, true )").empty());
    EXPECT_EQ(RunLua("music.getSpectrumLevel ( hScene, 440 ), music.getSpectrumLevel ( nil, 440 )"), (std::vector<std::string>{"0", "0"}));
}

// The scene package's reverb goes through the scene's music manager to the device, and is heard: a
// short tone leaves a tail in the room the script chose, as loud as its level.
TEST_F(AIScriptAPI_MusicTest, TheScenesReverbIsHeardAfterASound)
{
    // The fixture is built around the music package; the scripts below also need the functions of
    // the scene package and the constants of the sound package.
    Testing::BindPublicFunctions(pState, AIScriptAPI_Scene::GetInstance());
    Testing::BindPublicFunctions(pState, AIScriptAPI_Sound::GetInstance());
    // A tenth of a second long, so the tone itself is over well before the tail is measured from
    // 0.15 s on.
    oFolder.Write("Resources/Sounds/Burst.snd", Quorin::Tools::EncodeOggVorbis(Quorin::Tools::MakeSine(500.0, 0.1, 22050, 1, 0.5), 22050, 1));
    SNDSound* burst = GetSound("Burst");
    ASSERT_NE(burst, nullptr);
    Device()->SetMasterVolume(1.0f);
    // What is heard from 0.15 to 0.65 s after the tone starts, the scene stepped once before.
    const auto tail = [&] {
        // The scene hands its reverb level to the device in this step, so each measurement hears
        // the level set last.
        EXPECT_TRUE(pScene->Update(1.0f / 60.0f, Scene::kEveryFrame));
        const int32 channel = Device()->PlaySound(burst, {});
        EXPECT_GE(channel, 0);
        const std::vector<float> heard = Testing::CaptureLoopback(*Device(), 0.7);
        // Listens from 20 ms for 50 ms, while the tone is sounding. Without this check a silent
        // output would pass as a room without reverb.
        EXPECT_GT(Testing::CapturedRms(heard, kRate / 50, kRate / 20), 0.1);
        // Starts at 0.15 s and runs for half a second, so it ends at 0.65 s, within the 0.7 s
        // captured.
        return Testing::CapturedRms(heard, kRate * 15 / 100, kRate / 2);
    };
    const double dry = tail();
    // With no reverb set, next to nothing may be left after the tone; this is the mark for the
    // tails that follow.
    EXPECT_LT(dry, 1e-4);

    EXPECT_EQ(RunLua("scene.setSoundReverbPreset ( hScene, sound.kReverbPresetCave )"), std::vector<std::string>{"true"});
    EXPECT_TRUE(RunLua("scene.setSoundReverbLevel ( hScene, 0.8 )").empty());
    // Read from the manager before any step: the preset is stored by the call itself.
    EXPECT_EQ(Music().GetReverbPreset(), 9u);
    // The level reaches the device at the scene's next step.
    EXPECT_EQ(Backend().GetReverbLevel(), 0.0f);
    const double full = tail();
    EXPECT_FLOAT_EQ(Backend().GetReverbLevel(), 0.8f);
    EXPECT_EQ(Backend().GetReverbPreset(), 9u);
    // The added 1e-3 keeps the test strict when the dry tail is exactly 0, where twenty times as
    // much would still be 0.
    EXPECT_GT(full, 20.0 * dry + 1e-3);

    // Refused presets leave the room as it was.
    EXPECT_EQ(RunLua("scene.setSoundReverbPreset ( hScene, 40 )"), std::vector<std::string>{"false"});
    EXPECT_EQ(RunLua("scene.setSoundReverbPreset ( hOther, 3 )"), std::vector<std::string>{"false"});
    // Neither a number outside the presets nor a handle of the wrong kind may replace the cave,
    // whose level is changed next.
    EXPECT_EQ(Music().GetReverbPreset(), 9u);

    EXPECT_TRUE(RunLua("scene.setSoundReverbLevel ( hScene, 0.2 )").empty());
    // Six seconds are played out so that the loud tail from before has died away; what is left of
    // it would add to the quieter one.
    Testing::CaptureLoopback(*Device(), 6.0);
    // The tail grows in proportion to the level: 0.2 / 0.8 = 0.25.
    EXPECT_NEAR(tail() / full, 0.25, 0.03);

    EXPECT_EQ(RunLua("scene.setSoundReverbPreset ( hScene, sound.kReverbPresetNone )"), std::vector<std::string>{"true"});
    // The preset is on the device right after the call, with no scene step in between, unlike the
    // level.
    EXPECT_EQ(Backend().GetReverbPreset(), 0u);
    // Back under the bound of the dry measurement, although the level is still 0.2: without a
    // preset the level alone makes no tail.
    EXPECT_LT(tail(), 1e-4);
}
}
}
