/*
 * Runs the "sound" script package against real OpenAL sources on a loopback output, calling its
 * functions through Lua and through the callbacks native plug-ins use. The fixture makes one
 * object with a sound controller and hands it to the tests twice: as Lua globals and as the
 * matching native handles. Tests then call a function, by step lists or singly, and compare the
 * returned strings, the controller's settings or the gain and pitch of the AL source. Steps in a
 * list share the controller's state, so their order matters, and the fixture's Reset puts that
 * state back before the list runs through the other face. The last test pins the package's
 * function and constant tables by position.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <AL/al.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;

// The sound package over the kernel's sound device on the loopback output: "hSpeaker" carries a sound
// controller over a bank with a 300 Hz tone at 0 and a 500 Hz one at 2 (1 holds nothing), "hMute" is an
// object without a sound controller and "hOther" a handle of another kind to the speaker.
class AIScriptAPI_SoundTest : public Testing::SoundKernelTestOn<Testing::ScriptPackageTest>
{
protected:
    // The base fixture takes the package under test, so RunFace and the Lua state work on the
    // sound package's singleton.
    AIScriptAPI_SoundTest() : SoundKernelTestOn(AIScriptAPI_Sound::GetInstance()) {}

    // A failed assertion here leaves SetUp at once, with pSpeaker possibly still null; gtest then
    // skips the test body but still runs TearDown, which has to cope with that.
    void SetUp() override
    {
        // Has to come first: the writers, the object factory and the Lua state used below belong
        // to the base fixtures.
        SoundKernelTestOn::SetUp();
        WriteSound("A", 300.0);
        WriteSound("B", 500.0);
        // The gap at index 1 is deliberate: it lets tests tell an index inside the bank without a
        // sound from index 3, which is past its end.
        WriteBank("Bank", 2, {{0, "A"}, {2, "B"}});
        SoundBank* bank = GetBank("Bank");
        ASSERT_NE(bank, nullptr);
        pSpeaker = New();
        // The controller has to exist before Sounds() is used on the next line, since that call
        // returns the speaker's controller pointer unchecked.
        ASSERT_TRUE(pSpeaker->CreateSoundController());
        Sounds()->SetSoundBank(bank);
        SetGlobal("hSpeaker", pSpeaker);
        oSpeaker = H(pSpeaker);
        SetGlobal("hMute", New());
        // Relies on New() adding the object at the end of aObjects, so no other object may be made
        // between these two lines.
        oMute = H(aObjects.back());
        // The handle refers to the same object as hSpeaker but under the user kind. A function
        // that looked at the object and not at the kind would find a working sound controller
        // here, and the hOther cases would fail.
        const uint64 other = oHandles.AddHandle(ScriptHandleTable::kKindUser, pSpeaker);
        // Handles travel through Lua as light userdata holding the handle's bits, not as an
        // address to follow.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(other)));
        lua_setglobal(pState, "hOther");
        oOther = Testing::Handle(other);
    }
    // Sounds are stopped and the bank is detached while the base fixture is still up; the base
    // TearDown comes last.
    void TearDown() override
    {
        // The order of the test matters: Sounds() dereferences pSpeaker, so the null check must
        // come before it. The second half covers a controller that could not be created.
        if (pSpeaker && Sounds())
        {
            Sounds()->StopAllSounds();
            Sounds()->SetSoundBank(nullptr);
        }
        SoundKernelTestOn::TearDown();
    }

    // Needs a non-null pSpeaker. The result is null for a speaker without a controller.
    SoundController* Sounds() const { return pSpeaker->GetSoundController(); }

    // Each step runs after the ones before it; the whole run goes through one face, then through the
    // other from the same start. A step without a native name is the Lua face's alone.
    void ExpectSteps(const std::vector<Case>& steps)
    {
        // Lua goes first, then native. Both must give the same strings from the same start, so one
        // expected list serves for the two faces.
        for (const bool native : {false, true})
        {
            // Resets once per face and not per step: a step such as isPlaying reads what an
            // earlier play left behind.
            Reset();
            for (const Case& step : steps)
            {
                // A skipped step's effect is missing from the native run too. A step without a
                // native name that changes state therefore belongs where no later native step
                // depends on it, such as at the end of a list.
                if (native && !step.pFunction)
                    continue;
                SCOPED_TRACE(std::string(step.pLua) + (native ? " (native)" : ""));
                // An empty expected list means that the function returns nothing, which differs
                // from returning nil or an empty string. EXPECT lets the remaining steps run after
                // a mismatch, so one broken step can make later ones fail as well.
                EXPECT_EQ(RunFace(native, step.pLua, step.pFunction, step.aNative), step.aExpected);
            }
        }
    }

    // The controller as a new object's: silent, flat, with the default distances.
    void Reset()
    {
        // Volume and pitch need no reset here, because Play is given both anew. A new controller
        // setting that a test changes needs its default restored here, or the Lua run would leak
        // into the native one.
        Sounds()->StopAllSounds();
        Sounds()->EnableSpatialization(false);
        Sounds()->EnableDopplerEffect(false);
        Sounds()->SetSpatializationRolloffFactor(1.0f);
        Sounds()->SetSpatializationReferenceDistance(1.0f);
    }

    // A property of the one AL source that plays or holds a sound.
    float SourceValue(ALenum property)
    {
        // Source name 0 is not a valid AL source. If nothing plays, the query at the end fails and
        // the function returns 0.
        ALuint playing = 0;
        // Looks at sources 16 to 31 only; a sound on a lower source would go unseen and read as 0.
        for (uint32 i = 16; i < 32; ++i)
        {
            ALint state = AL_STOPPED;
            alGetSourcei(Backend().GetALSource(i), AL_SOURCE_STATE, &state);
            // Paused sources count too, since a paused sound still holds its source and its
            // properties.
            if (state == AL_PLAYING || state == AL_PAUSED)
            {
                // With two sounds active the answer would depend on the scan order, so that is
                // reported as a failure; the later source's value is then returned.
                EXPECT_EQ(playing, 0u) << "a second source plays";
                playing = Backend().GetALSource(i);
            }
        }
        float value = 0.0f;
        alGetSourcef(playing, property, &value);
        return value;
    }

    // Set by SetUp; null until then, which TearDown checks for.
    Object* pSpeaker = nullptr;
    // The native-face counterparts of the Lua globals hSpeaker, hMute and hOther, carrying the
    // same handles.
    QelX::AIVariable oSpeaker, oMute, oOther;
};

// Indices lose their fraction and negative ones become 0: playing 2.7 starts the sound at 2, and
// playing -1 starts the one at 0. A paused sound still counts as playing.
TEST_F(AIScriptAPI_SoundTest, SoundsPlayPauseAndStopByTruncatedIndex)
{
    // A value-initialised variable is what a plug-in passes for nil.
    const QelX::AIVariable nil{};
    // The tones here do not loop, yet they stay playing from step to step: a loopback device
    // advances only when output is rendered, and these steps ask for none. Rendering between them
    // could end a tone and turn an isPlaying answer to false.
    ExpectSteps({
        {"sound.play ( hSpeaker, 2.7, 1, false, 1 )", "play", {oSpeaker, Number(2.7f), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hSpeaker, 2 )", "isPlaying", {oSpeaker, Number(2)}, {"true"}},
        {"sound.isPlaying ( hSpeaker, 0 )", "isPlaying", {oSpeaker, Number(0)}, {"false"}},
        {"sound.play ( hSpeaker, -1, 1, false, 1 )", "play", {oSpeaker, Number(-1), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hSpeaker, 0 )", "isPlaying", {oSpeaker, Number(0)}, {"true"}},
        {"sound.pause ( hSpeaker, 0 )", "pause", {oSpeaker, Number(0)}, {}},
        {"sound.isPaused ( hSpeaker, 0 )", "isPaused", {oSpeaker, Number(0)}, {"true"}},
        {"sound.isPlaying ( hSpeaker, 0 )", "isPlaying", {oSpeaker, Number(0)}, {"true"}},
        {"sound.resume ( hSpeaker, 0 )", "resume", {oSpeaker, Number(0)}, {}},
        {"sound.isPaused ( hSpeaker, 0 )", "isPaused", {oSpeaker, Number(0)}, {"false"}},
        {"sound.stop ( hSpeaker, 2 )", "stop", {oSpeaker, Number(2)}, {}},
        {"sound.isPlaying ( hSpeaker, 2 )", "isPlaying", {oSpeaker, Number(2)}, {"false"}},
        // Index 1 holds no sound, 3 is past the bank.
        {"sound.play ( hSpeaker, 1, 1, false, 1 )", "play", {oSpeaker, Number(1), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hSpeaker, 1 )", "isPlaying", {oSpeaker, Number(1)}, {"false"}},
        {"sound.play ( hSpeaker, 3, 1, false, 1 )", "play", {oSpeaker, Number(3), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hSpeaker, 3 )", "isPlaying", {oSpeaker, Number(3)}, {"false"}},
        // Without a sound controller, a handle or a handle of the right kind: nothing, and the defaults.
        {"sound.play ( hMute, 0, 1, false, 1 )", "play", {oMute, Number(0), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hMute, 0 )", "isPlaying", {oMute, Number(0)}, {"false"}},
        {"sound.isPaused ( hMute, 0 )", "isPaused", {oMute, Number(0)}, {"false"}},
        {"sound.play ( hOther, 2, 1, false, 1 )", "play", {oOther, Number(2), Number(1), Boolean(false), Number(1)}, {}},
        {"sound.isPlaying ( hOther, 2 )", "isPlaying", {oOther, Number(2)}, {"false"}},
        {"sound.isPlaying ( hSpeaker, 2 )", "isPlaying", {oSpeaker, Number(2)}, {"false"}},
        {"sound.isPlaying ( nil, 0 )", "isPlaying", {nil, Number(0)}, {"false"}},
        // A plug-in's handle must be typed as one: the same bits as a number are not.
        {"sound.isPlaying ( 1, 0 )", "isPlaying", {Number(float(oSpeaker.iHandle)), Number(0)}, {"false"}},
        // The deprecated form plays once at full volume; plug-ins have no face of it.
        {"sound.playSound ( hSpeaker, 2 )", nullptr, {}, {}},
        {"sound.isPlaying ( hSpeaker, 2 )", nullptr, {}, {"true"}},
    });
}

// Reads gain and pitch back from the AL source, so a setter that only stored its value in the
// controller would fail here.
TEST_F(AIScriptAPI_SoundTest, VolumePitchAndProgressReachThePlayingSource)
{
    // Hides the fixture's Case inside this test, with the expected gain and pitch in place of
    // returned strings. The ExpectSteps call further down still builds the fixture's type, because
    // the type comes from that function's parameter.
    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        float fGain;
        float fPitch;
    };
    // Each case starts from the one before, on a sound started at volume 0.5.
    const Case cases[] = {
        // A volume below 0 is silence, not the volume before.
        {"sound.setVolume ( hSpeaker, 0, -1 )", "setVolume", {oSpeaker, Number(0), Number(-1)}, 0.0f, 1.0f},
        {"sound.setVolume ( hSpeaker, 0, 0.25 )", "setVolume", {oSpeaker, Number(0), Number(0.25f)}, 0.25f, 1.0f},
        {"sound.setVolume ( hSpeaker, 2, 0.75 )", "setVolume", {oSpeaker, Number(2), Number(0.75f)}, 0.25f, 1.0f},
        {"sound.setVolume ( hMute, 0, 0.75 )", "setVolume", {oMute, Number(0), Number(0.75f)}, 0.25f, 1.0f},
        {"sound.setPitch ( hSpeaker, 0, 2 )", "setPitch", {oSpeaker, Number(0), Number(2)}, 0.25f, 2.0f},
        // The back end's lowest pitch.
        {"sound.setPitch ( hSpeaker, 0, 0 )", "setPitch", {oSpeaker, Number(0), Number(0)}, 0.25f, 0.03125f},
        {"sound.setPitch ( hOther, 0, 1 )", "setPitch", {oOther, Number(0), Number(1)}, 0.25f, 0.03125f},
    };
    // Does by hand what ExpectSteps does, since the result to compare is the source's state:
    // reset, start one sound, then run the cases in order on it.
    for (const bool native : {false, true})
    {
        Reset();
        Sounds()->Play(0, 0.5f, false, 1.0f);
        // Fixes the starting point. Without it, the gain of 0 expected by the first case could
        // come from a sound that had not started.
        ASSERT_FLOAT_EQ(SourceValue(AL_GAIN), 0.5f);
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.pLua) + (native ? " (native)" : ""));
            // Setters return nothing, on a valid handle as well as on a wrong one.
            EXPECT_TRUE(RunFace(native, test.pLua, test.pFunction, test.aNative).empty());
            EXPECT_FLOAT_EQ(SourceValue(AL_GAIN), test.fGain);
            // Checked for volume cases too: for the silent first case, a pitch of 1 shows that the
            // source still plays, because SourceValue would give 0 for both if it had stopped.
            EXPECT_FLOAT_EQ(SourceValue(AL_PITCH), test.fPitch);
        }
    }
    // ExpectSteps resets first, so the sound left by the loop above is stopped and the first
    // progress read is 0. The calls on hMute try to set 0.25, and the speaker's 0.5 must survive
    // them.
    ExpectSteps({
        {"sound.getPlaybackProgress ( hSpeaker, 0 )", "getPlaybackProgress", {oSpeaker, Number(0)}, {"0"}},
        {"sound.play ( hSpeaker, 0, 1, true, 1 )", "play", {oSpeaker, Number(0), Number(1), Boolean(true), Number(1)}, {}},
        {"sound.setPlaybackProgress ( hSpeaker, 0, 0.5 )", "setPlaybackProgress", {oSpeaker, Number(0), Number(0.5f)}, {}},
        {"sound.getPlaybackProgress ( hSpeaker, 0 )", "getPlaybackProgress", {oSpeaker, Number(0)}, {"0.5"}},
        {"sound.setPlaybackProgress ( hMute, 0, 0.25 )", "setPlaybackProgress", {oMute, Number(0), Number(0.25f)}, {}},
        {"sound.getPlaybackProgress ( hSpeaker, 0 )", "getPlaybackProgress", {oSpeaker, Number(0)}, {"0.5"}},
        {"sound.getPlaybackProgress ( hMute, 0 )", "getPlaybackProgress", {oMute, Number(0)}, {"0"}},
        {"sound.getPlaybackProgress ( hOther, 0 )", "getPlaybackProgress", {oOther, Number(0)}, {"0"}},
    });
}

// A sound whose channel ended or was stopped under it is not playing, and what a script does to it
// reaches no other sound.
TEST_F(AIScriptAPI_SoundTest, StaleSoundsDoNothing)
{
    // Covers two ways of losing a channel: the tone runs out by itself, then a looping sound is
    // stopped through the device behind the controller's back.
    for (const bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        Reset();
        Sounds()->Play(0, 1.0f, false, 1.0f);
        // Renders 1.1 seconds of output, so the tone must be shorter than that to have ended. It
        // is started without looping for the same reason.
        std::vector<float> samples(kRate + kRate / 10);
        Backend().RenderLoopback(samples.data(), uint32(samples.size()));
        // Runs after the rendering, so the controller is updated once the channel has already
        // ended.
        Sounds()->Update(0.0f);
        EXPECT_EQ(RunFace(native, "sound.isPlaying ( hSpeaker, 0 )", "isPlaying", {oSpeaker, Number(0)}),
                  std::vector<std::string>{"false"});

        // Looping, so that this sound cannot end by itself and StopAllChannels is what takes its
        // channel away. No controller update follows, which leaves the controller's record of the
        // sound stale.
        Sounds()->Play(2, 1.0f, true, 1.0f);
        ASSERT_TRUE(Device()->StopAllChannels());
        // Another sound takes a source; the stale one must not reach it.
        const int32 channel = Device()->PlaySound(GetSound("A"), {.fVolume = 0.5f, .bLoop = true});
        // -1 means that no channel was given; its low bits would otherwise pick an unrelated
        // source below.
        ASSERT_NE(channel, -1);
        // The values 0.1 and 3 differ from the other sound's 0.5 and 1, so a call that reached the
        // wrong source would show in the reads below.
        RunFace(native, "sound.setVolume ( hSpeaker, 2, 0.1 )", "setVolume", {oSpeaker, Number(2), Number(0.1f)});
        RunFace(native, "sound.setPitch ( hSpeaker, 2, 3 )", "setPitch", {oSpeaker, Number(2), Number(3)});
        float gain = 0.0f, pitch = 0.0f;
        // The low eight bits of the channel number are the source index: a channel of 0x0112 would
        // mean source 0x12, which is 18. The bits above them must be masked off before the lookup.
        alGetSourcef(Backend().GetALSource(uint32(channel & 0xFF)), AL_GAIN, &gain);
        alGetSourcef(Backend().GetALSource(uint32(channel & 0xFF)), AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(gain, 0.5f);
        EXPECT_FLOAT_EQ(pitch, 1.0f);
        EXPECT_EQ(RunFace(native, "sound.isPlaying ( hSpeaker, 2 )", "isPlaying", {oSpeaker, Number(2)}),
                  std::vector<std::string>{"false"});
        EXPECT_EQ(RunFace(native, "sound.getPlaybackProgress ( hSpeaker, 2 )", "getPlaybackProgress", {oSpeaker, Number(2)}),
                  std::vector<std::string>{"0"});
        // This sound was started on the device directly, so Reset, which stops the controller's
        // sounds, would not end it before the native round.
        Device()->StopChannel(channel);
    }
}

// Uses the same index rule as playback: 2.9 gives the name at 2 and -4 the name at 0. The quotes
// in the expected text show a string result, so a missing name is an empty string and not nil.
TEST_F(AIScriptAPI_SoundTest, NamesComeFromTheBank)
{
    const QelX::AIVariable nil{};
    ExpectBothFaces({
        {"sound.getName ( hSpeaker, 0 )", "getName", {oSpeaker, Number(0)}, {"'A'"}},
        {"sound.getName ( hSpeaker, 2.9 )", "getName", {oSpeaker, Number(2.9f)}, {"'B'"}},
        {"sound.getName ( hSpeaker, 1 )", "getName", {oSpeaker, Number(1)}, {"''"}},
        {"sound.getName ( hSpeaker, 3 )", "getName", {oSpeaker, Number(3)}, {"''"}},
        {"sound.getName ( hSpeaker, -4 )", "getName", {oSpeaker, Number(-4)}, {"'A'"}},
        {"sound.getName ( hMute, 0 )", "getName", {oMute, Number(0)}, {"''"}},
        {"sound.getName ( hOther, 0 )", "getName", {oOther, Number(0)}, {"''"}},
        {"sound.getName ( nil, 0 )", "getName", {nil, Number(0)}, {"''"}},
    });
    // A controller without a bank.
    Sounds()->SetSoundBank(nullptr);
    // The controller itself is still there, so this takes another path than hMute, with the same
    // empty result. TearDown clearing the bank again does no harm.
    ExpectBothFaces({{"sound.getName ( hSpeaker, 0 )", "getName", {oSpeaker, Number(0)}, {"''"}}});
}

// The setters are checked through their getters, so each read depends on the write before it. An
// object without a controller reads as false or 0, not as the defaults of 1 that Reset gives a
// controller.
TEST_F(AIScriptAPI_SoundTest, SpatializationSettingsAreKeptByTheController)
{
    const QelX::AIVariable nil{};
    // The Lua text "0 ~= 1" evaluates to true, matching the native number 0 that counts as true,
    // so both faces leave spatialization on for the next step. The Doppler steps stand last
    // because the native run skips them.
    ExpectSteps({
        {"sound.isSpatializationEnabled ( hSpeaker )", "isSpatializationEnabled", {oSpeaker}, {"false"}},
        {"sound.enableSpatialization ( hSpeaker, true )", "enableSpatialization", {oSpeaker, Boolean(true)}, {}},
        {"sound.isSpatializationEnabled ( hSpeaker )", "isSpatializationEnabled", {oSpeaker}, {"true"}},
        {"sound.enableSpatialization ( hSpeaker, nil )", "enableSpatialization", {oSpeaker, nil}, {}},
        {"sound.isSpatializationEnabled ( hSpeaker )", "isSpatializationEnabled", {oSpeaker}, {"false"}},
        // A plug-in's number counts as true.
        {"sound.enableSpatialization ( hSpeaker, 0 ~= 1 )", "enableSpatialization", {oSpeaker, Number(0)}, {}},
        {"sound.isSpatializationEnabled ( hSpeaker )", "isSpatializationEnabled", {oSpeaker}, {"true"}},
        {"sound.setSpatializationRolloffFactor ( hSpeaker, 2.5 )", "setSpatializationRolloffFactor", {oSpeaker, Number(2.5f)}, {}},
        {"sound.getSpatializationRolloffFactor ( hSpeaker )", "getSpatializationRolloffFactor", {oSpeaker}, {"2.5"}},
        {"sound.setSpatializationReferenceDistance ( hSpeaker, 4 )", "setSpatializationReferenceDistance", {oSpeaker, Number(4)}, {}},
        {"sound.getSpatializationReferenceDistance ( hSpeaker )", "getSpatializationReferenceDistance", {oSpeaker}, {"4"}},
        // The controller keeps a reference distance above 0.
        {"sound.setSpatializationReferenceDistance ( hSpeaker, -5 )", "setSpatializationReferenceDistance", {oSpeaker, Number(-5)}, {}},
        {"sound.getSpatializationReferenceDistance ( hSpeaker ) > 0", nullptr, {}, {"true"}},
        {"sound.getSpatializationReferenceDistance ( hMute )", "getSpatializationReferenceDistance", {oMute}, {"0"}},
        {"sound.getSpatializationRolloffFactor ( hMute )", "getSpatializationRolloffFactor", {oMute}, {"0"}},
        {"sound.getSpatializationRolloffFactor ( nil )", "getSpatializationRolloffFactor", {nil}, {"0"}},
        {"sound.isSpatializationEnabled ( hMute )", "isSpatializationEnabled", {oMute}, {"false"}},
        {"sound.enableSpatialization ( hOther, false )", "enableSpatialization", {oOther, Boolean(false)}, {}},
        {"sound.isSpatializationEnabled ( hSpeaker )", "isSpatializationEnabled", {oSpeaker}, {"true"}},
        // Doppler has a Lua face only.
        {"sound.isDopplerEffectEnabled ( hSpeaker )", nullptr, {}, {"false"}},
        {"sound.enableDopplerEffect ( hSpeaker, true )", nullptr, {}, {}},
        {"sound.isDopplerEffectEnabled ( hSpeaker )", nullptr, {}, {"true"}},
        {"sound.enableDopplerEffect ( hSpeaker, false )", nullptr, {}, {}},
        {"sound.isDopplerEffectEnabled ( hSpeaker ), sound.isDopplerEffectEnabled ( hMute )", nullptr, {}, {"false", "false"}},
    });
    // Reset runs before a face and not after it, so this still sees what the native -5 left. With
    // the Lua step that found the distance above 0, it pins the result to a tiny positive number
    // and not the earlier 4.
    EXPECT_LT(Sounds()->GetReferenceDistance(), 1e-5f);
}

// The listener is the game's audio listener object, else the main user's active camera; the gain is
// the device's distance model between it and the object.
TEST_F(AIScriptAPI_SoundTest, TheGainFollowsTheDistanceToTheListener)
{
    const QelX::AIVariable nil{};
    // Used twice, before there is a game and again with a game but no listener; in both situations
    // the gain is a neutral 1.
    const std::vector<Case> withoutGame = {
        {"sound.getSpatializationGain ( hSpeaker )", "getSpatializationGain", {oSpeaker}, {"1"}}};
    // Has to be on before the first check, or a gain of 1 would prove nothing: with spatialization
    // off it is 1 at any distance, as the end of this test shows.
    Sounds()->EnableSpatialization(true);
    ExpectBothFaces(withoutGame);

    // Games load from the sound fixture's root folder.
    oFolder.Write("Games/Sample.gam", Testing::GameFiles::Bytes(Tools::GameDescription()));
    Game* game = NewGame();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->Start());
    // The handles in the Lua globals and in the native variables were made in oHandles, so this
    // table must be the current one when the calls below resolve them.
    ScriptHandleTable::SetCurrent(&oHandles);
    // From here on the package can find a listener through the kernel's current game.
    pKernel->SetCurrentGame(game);
    // Without a listener: no user, no camera.
    ExpectBothFaces(withoutGame);

    // The player takes the main user's ID, because the fallback listener is that user's camera and
    // no other's.
    GamePlayer* user = game->CreatePlayer(game->GetMainUserID(), Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(user, nullptr);
    Object* camera = New(Object::kTypeCamera);
    user->SetActiveCamera(camera);
    Place(camera, Vector3(0.0f, 0.0f, 5.0f));
    // Created but not yet made the listener, so the next block still measures from the camera.
    Object* listener = New();
    // ExpectBothFaces is used here without a Reset, so the two factors of the formula are set
    // explicitly.
    Sounds()->SetSpatializationRolloffFactor(1.0f);
    Sounds()->SetSpatializationReferenceDistance(1.0f);
    // The camera is 5 away: 1 / (1 + 1 * (5 - 1)) = 0.2. Handles that lead to no sound controller
    // give 1, the neutral gain, and not 0.
    ExpectBothFaces({
        {"sound.getSpatializationGain ( hSpeaker )", "getSpatializationGain", {oSpeaker}, {"0.2"}},
        {"sound.getSpatializationGain ( hMute )", "getSpatializationGain", {oMute}, {"1"}},
        {"sound.getSpatializationGain ( hOther )", "getSpatializationGain", {oOther}, {"1"}},
        {"sound.getSpatializationGain ( nil )", "getSpatializationGain", {nil}, {"1"}},
    });
    // The listener object comes first; at the object's own place the gain is 1.
    ASSERT_TRUE(game->SetAudioListenerObject(listener));
    // The distance is 0, below the reference distance of 1, and must count as 1. Put into the
    // formula unchanged it would give 1 / (1 + 1 * (0 - 1)), a division by zero.
    ExpectBothFaces({{"sound.getSpatializationGain ( hSpeaker )", "getSpatializationGain", {oSpeaker}, {"1"}}});
    // The camera stays 5 away and would give 2 / (2 + 1 * (5 - 2)) = 0.4, so the 0.667 below also
    // shows that the listener object takes precedence.
    Place(listener, Vector3(3.0f, 0.0f, 0.0f));
    Sounds()->SetSpatializationReferenceDistance(2.0f);
    // 2 / (2 + 1 * (3 - 2)).
    ExpectBothFaces({{"sound.getSpatializationGain ( hSpeaker )", "getSpatializationGain", {oSpeaker}, {"0.667"}}});
    // The listener is still 3 away; switching spatialization off alone brings the gain back to 1.
    Sounds()->EnableSpatialization(false);
    ExpectBothFaces({{"sound.getSpatializationGain ( hSpeaker )", "getSpatializationGain", {oSpeaker}, {"1"}}});
    // The game lets go of the listener object, and the kernel of the game, before teardown starts.
    game->SetAudioListenerObject(nullptr);
    pKernel->SetCurrentGame(nullptr);
}

// Names, order, keys and values are the package's contract with scripts and plug-ins. Adding or
// moving an entry means changing these lists and the index limits 18 and 20 with them.
TEST_F(AIScriptAPI_SoundTest, TheListHoldsTwentyOneFunctionsAndFortyPresets)
{
    const ScriptAPIPackage& package = AIScriptAPI_Sound::GetInstance();
    EXPECT_STREQ(package.GetName(), "sound");
    const char* const names[] = {"play",
                                 "pause",
                                 "resume",
                                 "stop",
                                 "setVolume",
                                 "setPitch",
                                 "isPlaying",
                                 "isPaused",
                                 "getPlaybackProgress",
                                 "setPlaybackProgress",
                                 "getName",
                                 "enableSpatialization",
                                 "isSpatializationEnabled",
                                 "setSpatializationRolloffFactor",
                                 "getSpatializationRolloffFactor",
                                 "setSpatializationReferenceDistance",
                                 "getSpatializationReferenceDistance",
                                 "getSpatializationGain",
                                 "enableDopplerEffect",
                                 "isDopplerEffectEnabled",
                                 "playSound"};
    // ASSERT and not EXPECT: the loop runs to the package's count and would read past the end of
    // names if the package had more functions.
    ASSERT_EQ(package.GetFunctionCount(), std::size(names));
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* function = package.GetFunctionAt(i);
        EXPECT_STREQ(function->pName, names[i]);
        // The last three have no native face.
        EXPECT_EQ(function->pNativeCallback != nullptr, i < 18) << names[i];
        // The key is derived from the package name and the function name together, so renaming
        // either changes it. Functions without a native callback carry 0.
        EXPECT_EQ(function->iNativeKey, i < 18 ? ScriptNativeKey::Of("sound", names[i]) : 0u) << names[i];
        // Index 20 is playSound, the one entry with flag 1.
        EXPECT_EQ(function->iFlags, i == 20 ? 1u : 0u) << names[i];
    }
    // The counts are unsigned, so a sum of 0 stands for three empty lists. playSound is therefore
    // told apart by its flag in the main list and not by a place in the deprecated one.
    EXPECT_EQ(package.GetInternalFunctionCount() + package.GetDeprecatedFunctionCount() + package.GetNativeOnlyFunctionCount(), 0u);
    // The position in this list is the constant's value: None is 0, Cave 9 and LargeHall2 39. A
    // name inserted in the middle would shift the values of all that follow.
    const char* const presets[] = {"None",         "Generic",       "PaddedCell",   "Room",        "BathRoom",        "LivingRoom",
                                   "StoneRoom",    "Auditorium",    "ConcertHall",  "Cave",        "Arena",           "Hangar",
                                   "CarpetedHallway", "Hallway",    "StoneCorridor", "Alley",      "Forest",          "City",
                                   "Mountains",    "Quarry",        "Plain",        "ParkingLot",  "SewerPipe",       "Underwater",
                                   "Drugged",      "Dizzy",         "Psychotic",    "SmallRoom",   "MediumRoom",      "LargeRoom",
                                   "MediumHall",   "LargeHall",     "Plate",        "MediumChamber", "LargeChamber",  "Cathedral",
                                   "LargeRoom2",   "MediumHall2",   "MediumHall3",  "LargeHall2"};
    // Stops the test on a different count, which keeps the loop below inside presets.
    ASSERT_EQ(package.GetConstantCount(), std::size(presets));
    for (uint32 i = 0; i < package.GetConstantCount(); ++i)
    {
        const ScriptAPIConstant* constant = package.GetConstantAt(i);
        EXPECT_EQ(std::string(constant->pName), std::string("kReverbPreset") + presets[i]);
        EXPECT_EQ(constant->iType, ScriptAPIConstant::kTypeNumber);
        EXPECT_EQ(constant->fValue, float(i));
    }
    // Reads two constants from Lua itself, which shows that they are registered there and not just
    // listed in the table.
    EXPECT_EQ(RunLua("sound.kReverbPresetCave, sound.kReverbPresetLargeHall2"), (std::vector<std::string>{"9", "39"}));
}
}
}
