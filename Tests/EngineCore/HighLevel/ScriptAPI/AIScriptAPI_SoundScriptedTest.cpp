#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;

constexpr double kBeepFrequency = 600.0;
constexpr double kThemeFrequency = 150.0;
// The tones' amplitude in their files.
constexpr double kToneAmplitude = 0.3;

// A game on disk, run frame by frame with the loopback output rendered after each frame as the host
// would: its user walks into "Level", where the speaker object's model starts the speaker's looping
// beep and the scene's theme. What the models asked for is measured in the samples.
class AIScriptAPI_SoundScriptedTest : public Testing::SoundKernelTestOn<Testing::GameTest>
{
protected:
    void SetUp() override
    {
        SoundKernelTestOn::SetUp();
        Device()->SetMasterVolume(1.0f);
        WriteSound("Beep", kBeepFrequency);
        WriteMusic("Theme", kThemeFrequency, 2.0);
        WriteBank("Bank", 2, {{0, "Beep"}});
        Build("Walker", "function Walker.onEnterFrame ( )\n"
                        "  if this.moved ( ) == 0 then\n"
                        "    this.moved ( 1 )\n"
                        "    user.setScene ( this.getUser ( ), 'Level' )\n"
                        "  end\n"
                        "end\n");
        Build("Speaker", "function Speaker.onEnterFrame ( )\n"
                         "  if this.moved ( ) == 0 then\n"
                         "    this.moved ( 1 )\n"
                         "    local hObject = this.getObject ( )\n"
                         "    sound.play ( hObject, 0, 1, true, 1 )\n"
                         "    local hScene = object.getScene ( hObject )\n"
                         "    music.setVolume ( hScene, 1, 0 )\n"
                         "    music.play ( hScene, 0, 0 )\n"
                         "  end\n"
                         "end\n");
        WriteLevel();
        Tools::GameDescription description;
        description.aUserAIModels.Add("Walker");
        description.aScenes.Add({String("Level"), 0});
        oFolder.Write("Games/Sounding.gam", GameFiles::Bytes(description));
    }

    void Build(const std::string& model, const std::string& handler, const std::string& variables = "variable moved number 0\n")
    {
        oFolder.Write("Sources/" + model + "/model.txt", variables);
        oFolder.Write("Sources/" + model + "/handlers/onEnterFrame.lua", handler);
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oFolder / ("Sources/" + model)).c_str()), model.c_str(),
                                                String((oFolder.Path() + "/").c_str())));
    }

    // The scene's sound section holding `names` as its music list, by the scene sound manager's own
    // writer.
    void WriteMusicList(std::initializer_list<const char*> names, File& sound)
    {
        sound.OpenInMemory(true);
        SceneSoundManager musics(nullptr);
        uint32 index = 0;
        for (const char* name : names)
        {
            SNDMusic* music = GetMusic(name);
            ASSERT_NE(music, nullptr) << name;
            musics.SetMusic(index++, music);
        }
        ASSERT_TRUE(musics.Save(sound));
        musics.Clear();
    }

    // The scene's music list; the speaker's sound controller section as objects store it: its bank's
    // name, its flags and its two distances.
    void WriteLevel()
    {
        File sound;
        ASSERT_NO_FATAL_FAILURE(WriteMusicList({"Theme"}, sound));

        File controller;
        controller.OpenInMemory(true);
        controller << String("Bank") << uint32(0) << 1.0f << 1.0f;

        Tools::SceneDescription level;
        level.aObjects.Add(Tools::ObjectRecordDescription());
        Tools::ObjectRecordDescription& speaker = level.aObjects[0];
        speaker.iID = 7;
        speaker.oTranslation = Vector3(0.0f, 0.0f, -3.0f);
        speaker.AddAIModel("Speaker");
        speaker.iStateFlags |= Object::kFlagHasSoundController;
        speaker.AddControllerSection(Object::kFlagHasSoundController, controller.GetData(), controller.GetDataSize());
        for (uint32 i = 0; i < sound.GetDataSize(); ++i)
            level.aRawContent[Tools::SceneDescription::kRawSound].Add(sound.GetData()[i]);
        oFolder.Write("Scenes/Level.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(level, (oFolder / "Scenes/Level.scn").c_str()));
    }

    // `frames` game frames, each followed by `output` samples of output (a frame's worth by default).
    std::vector<float> Run(Game* game, uint32 frames, uint32 output = kFrame)
    {
        std::vector<float> samples(size_t(frames) * output);
        for (uint32 i = 0; i < frames; ++i)
        {
            EXPECT_TRUE(game->Update());
            Backend().RenderLoopback(samples.data() + size_t(i) * output, output);
        }
        return samples;
    }

    // The amplitude of the sine at `frequency` in the samples (one Goertzel bin over a whole number
    // of its periods).
    static double Amplitude(const std::vector<float>& samples, double frequency)
    {
        const size_t count = size_t(std::floor(double(samples.size()) * frequency / kRate) * kRate / frequency);
        const double step = 2.0 * M_PI * frequency / kRate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            re += samples[i] * std::cos(step * double(i));
            im -= samples[i] * std::sin(step * double(i));
        }
        return 2.0 * std::sqrt(re * re + im * im) / double(count);
    }
};

TEST_F(AIScriptAPI_SoundScriptedTest, AnObjectsModelPlaysItsSoundAndItsScenesMusic)
{
    Game* game = pKernel->GetGameFactory()->GetGame("Sounding");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    ASSERT_TRUE(game->Start());

    // Until the user reaches the scene and its objects' models run: silence, whatever the frame
    // count it takes.
    std::vector<float> samples;
    for (uint32 frame = 0; frame < 30; ++frame)
    {
        samples = Run(game, 1);
        const Scene* scene = game->GetPlayerAt(0) ? game->GetPlayerAt(0)->GetScene() : nullptr;
        if (scene && scene->GetSoundManager().GetCurrentMusic())
            break;
        EXPECT_LT(Amplitude(samples, kBeepFrequency), 0.01) << frame;
    }
    const Scene* scene = game->GetPlayerAt(0)->GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->GetSoundManager().GetCurrentMusic(), nullptr);
    const Object* speaker = scene->FindObject(7);
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(speaker->GetSoundController(), nullptr);
    EXPECT_TRUE(speaker->GetSoundController()->IsPlaying(0));

    // Past the start, half a second: both tones at their files' level, nothing between them.
    Run(game, 6);
    samples = Run(game, 30);
    EXPECT_NEAR(Amplitude(samples, kBeepFrequency), kToneAmplitude, 0.03);
    EXPECT_NEAR(Amplitude(samples, kThemeFrequency), kToneAmplitude, 0.03);
    EXPECT_LT(Amplitude(samples, 375.0), 0.01);
}

// While the theme fades out towards another music, the user's model asks for the theme again: the
// theme goes on where it was and fades back in, while the other fades out. The clock moves a 60th of
// a second a frame, as much as the output renders.
TEST_F(AIScriptAPI_SoundScriptedTest, TheMusicFadingOutFadesBackWhereItWasWhenAskedForAgain)
{
    constexpr double kOtherFrequency = 400.0;
    WriteMusic("Long", kThemeFrequency, 6.0);
    WriteMusic("Other", kOtherFrequency, 6.0);
    File sound;
    ASSERT_NO_FATAL_FAILURE(WriteMusicList({"Long", "Other"}, sound));
    Tools::SceneDescription choir;
    for (uint32 i = 0; i < sound.GetDataSize(); ++i)
        choir.aRawContent[Tools::SceneDescription::kRawSound].Add(sound.GetData()[i]);
    oFolder.Write("Scenes/Choir.scn", "");
    ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(choir, (oFolder / "Scenes/Choir.scn").c_str()));
    Build("Chooser",
          "function Chooser.onEnterFrame ( )\n"
          "  local hScene = application.getCurrentUserScene ( )\n"
          "  if hScene == nil then user.setScene ( this.getUser ( ), 'Choir' ) return end\n"
          "  local n = this.frames ( ) + 1\n"
          "  this.frames ( n )\n"
          "  if n == 1 then music.setVolume ( hScene, 1, 0 ) music.play ( hScene, 0, 0 ) end\n"
          "  if n == 60 then\n"
          "    log.message ( 'Progress before ', music.getPlaybackProgress ( hScene ) )\n"
          "    music.play ( hScene, 1, 1 )\n"
          "  end\n"
          "  if n == 90 then log.message ( 'Turning' ) music.play ( hScene, 0, 1 ) end\n"
          "  if n == 91 then log.message ( 'Progress after ', music.getPlaybackProgress ( hScene ) ) end\n"
          "end\n",
          "variable frames number 0\n");
    Tools::GameDescription description;
    description.aUserAIModels.Add("Chooser");
    description.aScenes.Add({String("Choir"), 0});
    oFolder.Write("Games/Choosing.gam", GameFiles::Bytes(description));
    Game* game = pKernel->GetGameFactory()->GetGame("Choosing");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);

    Quorin::Testing::FakeClock clock;
    ASSERT_TRUE(game->Start());
    Testing::LogRecorder log;
    const auto frames = [&](uint32 count) {
        std::vector<float> samples;
        for (uint32 i = 0; i < count; ++i)
        {
            clock.Advance(1000000 / 60);
            const std::vector<float> frame = Run(game, 1);
            samples.insert(samples.end(), frame.begin(), frame.end());
        }
        return samples;
    };
    for (uint32 frame = 0; frame < 200 && !log.CountBeginningWith("Turning"); ++frame)
        frames(1);
    ASSERT_EQ(log.CountBeginningWith("Turning"), 1u);
    // Halfway through the fade: both at half their level. In the next fifth of a second the theme
    // rises and the other falls, neither cut off.
    const std::vector<float> turning = frames(12);
    float before = -1.0f, after = -1.0f;
    for (const auto& line : log.Lines())
    {
        std::sscanf(line.sText.c_str(), "Progress before %f", &before);
        std::sscanf(line.sText.c_str(), "Progress after %f", &after);
    }
    // The theme's progress just before the fade began and a frame after it was asked for again: 31
    // frames on, by a 60th of a second each of a six-second music.
    EXPECT_NEAR(after - before, 31.0f / 60.0f / 6.0f, 0.01f);
    EXPECT_GT(Amplitude(turning, kOtherFrequency), 0.05);
    EXPECT_GT(Amplitude(turning, kThemeFrequency), 0.15);
    EXPECT_LT(Amplitude(turning, kThemeFrequency), 0.27);
    // Past the fade the theme alone plays, at its file's level.
    frames(60);
    const std::vector<float> settled = frames(30);
    EXPECT_NEAR(Amplitude(settled, kThemeFrequency), kToneAmplitude, 0.03);
    EXPECT_LT(Amplitude(settled, kOtherFrequency), 0.01);
}

// A second user model switches the scene's room between two presets while the speaker sounds: fifty
// times in consecutive frames, then ten times a second apart. Light frames are short: each is followed
// by 86 samples of output (under 2 ms), a count that is no multiple of 4.
TEST_F(AIScriptAPI_SoundScriptedTest, SwitchingTheRoomEveryFrameOrSecondsApartKeepsPlaying)
{
    constexpr uint32 kShortFrame = 86;
    constexpr uint32 kSecond = kRate / kShortFrame;
    Build("Switcher",
          "function Switcher.onEnterFrame ( )\n"
          "  local hScene = application.getCurrentUserScene ( )\n"
          "  if hScene == nil then return end\n"
          "  local n = this.frames ( ) + 1\n"
          "  this.frames ( n )\n"
          "  if n == 1 then scene.setSoundReverbLevel ( hScene, 1 ) end\n"
          "  if n <= 50 or ( n - 50 ) % " + std::to_string(kSecond) + " == 0 and n <= " + std::to_string(50 + 10 * kSecond) + " then\n"
          "    local nRoom = 24\n"
          "    if this.switched ( ) % 2 == 0 then nRoom = 1 end\n"
          "    if scene.setSoundReverbPreset ( hScene, nRoom ) then this.switched ( this.switched ( ) + 1 ) end\n"
          "    if n == " + std::to_string(50 + 10 * kSecond) + " then log.message ( \"switched \", this.switched ( ) ) end\n"
          "  end\n"
          "end\n",
          "variable frames number 0\nvariable switched number 0\n");
    Tools::GameDescription description;
    description.aUserAIModels.Add("Walker");
    description.aUserAIModels.Add("Switcher");
    description.aScenes.Add({String("Level"), 0});
    oFolder.Write("Games/Switching.gam", GameFiles::Bytes(description));
    Game* game = pKernel->GetGameFactory()->GetGame("Switching");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    ASSERT_TRUE(game->Start());

    Testing::LogRecorder log;
    uint32 nonFinite = 0;
    for (uint32 frame = 0; frame < 60 + 10 * kSecond && !log.CountBeginningWith("switched "); ++frame)
        for (float sample : Run(game, 1, kShortFrame))
            nonFinite += !std::isfinite(sample);
    EXPECT_EQ(log.CountBeginningWith("switched 60"), 1u);
    EXPECT_EQ(nonFinite, 0u);
    EXPECT_EQ(Backend().GetReverbPreset(), 24u);
    EXPECT_FLOAT_EQ(Backend().GetReverbLevel(), 1.0f);
    // The speaker's beep goes on through the room.
    EXPECT_GT(Amplitude(Run(game, kSecond / 2, kShortFrame), kBeepFrequency), 0.1);
}
}
}
