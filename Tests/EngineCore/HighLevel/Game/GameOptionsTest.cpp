/*
 * Checks that setting a game option stores its word and passes the effect on to whatever owns it:
 * the graphics, sound or input device, the render target, the renderer, the AI runtime or a
 * process-wide setting. A test makes a game, calls SetOption with an index, a 32-bit word and a
 * flag to apply it, then reads the word from the game and the effect from its owner. The two can
 * differ, because an unusable value is kept as the word while the effect is clamped or left as it
 * was. Some effects outlast the game, so several tests end by putting them back.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GameOptions.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::LogRecorder;

constexpr uint32 Bits(float value) { return std::bit_cast<uint32>(value); }

class GameOptionsTest : public GameTest
{
protected:
    // The graphics device up with the main render target, as the client sets it before a game.
    void InitGraphics()
    {
        // The device comes first, since the main render target handed to the kernel is the one it
        // has after Init.
        GFXDevice* device = Device();
        ASSERT_TRUE(device->Init({.iWidth = 320, .iHeight = 480}));
        pKernel->SetMainRenderTarget(device->GetMainRenderTarget());
    }

    // The sound device up, as the client sets it when a pack opens, on a silent output of its own.
    void InitSound()
    {
        // The output is chosen for the class, not for one device, so it is switched only around
        // Init. Init is checked with EXPECT, not ASSERT, so that the output is put back even when
        // it fails.
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kLoopback);
        EXPECT_TRUE(pKernel->GetSNDDevice()->Init());
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kSystem);
    }

    GFXDevice* Device() const { return pKernel->GetGFXDevice(); }
    GFXRenderTarget* Target() const { return pKernel->GetMainRenderTarget(); }
    RendererShadowManager& Shadows() const { return pKernel->GetRenderer()->GetShadowManager(); }
};

TEST_F(GameOptionsTest, ANewGameHasTheDefaultWordsAndTheirEffects)
{
    // Maps option to starting word. An option missing from the map must start at 0, and entries
    // wrapped in Bits are floats.
    const std::map<uint32, uint32> defaults = {
        {1, 1},     {4, 0},       {5, 1},       {9, 0},          {10, 1},       {11, 2},       {12, 0},     {13, 0},         {16, 4},
        {17, 1024}, {18, 1},      {19, 0},      {20, 0},         {21, 1},       {23, 1},       {25, 1},     {27, 512},       {31, Bits(0.064f)},
        {33, 4096}, {34, 0},      {37, 1},      {38, 1},         {39, 1},       {40, 1},       {41, 1},     {43, 6},         {44, 12},
        {45, 0},    {50, 4096},   {51, 1},      {52, 1},         {53, 8},       {54, 1048576}, {55, 1},     {56, 5},         {57, 1},
        {59, 4},    {60, 1},      {61, 1},      {62, 8192},      {67, Bits(1.0f)}, {68, Bits(1.0f)}, {71, 128}, {72, 1},     {73, 1}};
    // The graphics come up before the game is made, because the effects of its defaults are
    // checked on the device and target below.
    InitGraphics();
    Game* game = NewGame();
    // Goes through the whole table, so a new default that is not entered in the map above fails
    // here.
    for (uint32 option = 0; option < Game::kOptionCount; ++option)
    {
        const auto found = defaults.find(option);
        EXPECT_EQ(game->GetOption(option), found == defaults.end() ? 0u : found->second) << "option " << option;
    }
    EXPECT_TRUE(Shadows().AreShadowsEnabled());
    // The word keeps 4; the OpenGL ES back ends draw at most two cascades.
    EXPECT_EQ(Shadows().GetShadowBufferCount(), 2u);
    EXPECT_TRUE(Target()->IsBloomEnabled());
    EXPECT_FALSE(Device()->IsRenderingSuspended());
    EXPECT_TRUE(Device()->IsSlopeScaleDepthBiasEnabled());
    // The effect of option 54, whose default of 1048576 is 1024 * 1024.
    EXPECT_EQ(game->GetAIRuntime()->GetStringPoolSize(), 1048576u);
    EXPECT_EQ(pKernel->GetRenderer()->GetOption71(), 128u);
}

TEST_F(GameOptionsTest, ShadowPresetsSetTheirOptionsAndTheShadowManager)
{
    InitGraphics();
    Game* game = NewGame();
    // What a preset should write: iCount to option 16, iBlur to option 18 and iPCF to option 19.
    struct Preset
    {
        uint32 iCount;
        uint32 iBlur;
        uint32 iPCF;
    };
    // Presets count from 1, so value 1 is entry 0. Value 4, for example, expects the words 4, 1
    // and 4.
    const Preset presets[] = {{3, 0, 0}, {3, 1, 0}, {4, 1, 0}, {4, 1, 4}, {4, 1, 8}};
    for (uint32 value = 1; value <= 5; ++value)
    {
        SCOPED_TRACE(value);
        // Sets the size and the switch to something no preset asks for, so that 1024 and enabled
        // shadows afterwards can come only from the preset.
        game->SetOption(17, 256, true);
        Shadows().SetShadowsEnabled(false);
        game->SetOption(2, value, true);
        const Preset& expected = presets[value - 1];
        EXPECT_EQ(game->GetOption(16), expected.iCount);
        EXPECT_EQ(game->GetOption(17), 1024u);
        EXPECT_EQ(game->GetOption(18), expected.iBlur);
        EXPECT_EQ(game->GetOption(19), expected.iPCF);
        EXPECT_TRUE(Shadows().AreShadowsEnabled());
        // The word may say 4 while the manager stops at two cascades; a count of 3 also ends as 2
        // there.
        EXPECT_EQ(Shadows().GetShadowBufferCount(), std::min(expected.iCount, 2u));
        EXPECT_EQ(Shadows().GetShadowBufferSize(), 1024u);
        EXPECT_EQ(Shadows().IsScreenSpaceBlurEnabled(), expected.iBlur != 0);
        EXPECT_EQ(Shadows().GetPCFSampleCount(), expected.iPCF);
    }
    game->SetOption(2, 0, true);
    EXPECT_FALSE(Shadows().AreShadowsEnabled());
    // Past the last preset: the word is kept, but shadows stay off as value 0 left them.
    game->SetOption(2, 6, true);
    EXPECT_FALSE(Shadows().AreShadowsEnabled());
    EXPECT_EQ(game->GetOption(2), 6u);
}

// The player's bound: while shadows are not allowed, neither the buffer count nor a preset turns them
// on; allowed again, they come back as the game last asked.
TEST_F(GameOptionsTest, ThePlayersBoundKeepsShadowsOffWhateverTheGameAsks)
{
    InitGraphics();
    Game* game = NewGame();
    // The bound is set on the shadow manager, not through an option, so the game's words do not
    // show it.
    Shadows().SetShadowsAllowed(false);
    EXPECT_FALSE(Shadows().AreShadowsEnabled());
    // Two ways for a game to ask for shadows: four buffers through option 16, or preset 3 through
    // option 2.
    for (const auto& [option, value] : {std::pair{16u, 4u}, std::pair{2u, 3u}})
    {
        SCOPED_TRACE(option);
        game->SetOption(option, value, true);
        EXPECT_EQ(game->GetOption(option), value);
        EXPECT_FALSE(Shadows().AreShadowsEnabled());
    }
    Shadows().SetShadowsAllowed(true);
    EXPECT_TRUE(Shadows().AreShadowsEnabled());
    // The other direction: the game's last wish is now no shadows, so lifting the bound must not
    // turn them on. The manager has to keep the wish and the bound apart.
    game->SetOption(16, 0, true);
    Shadows().SetShadowsAllowed(false);
    Shadows().SetShadowsAllowed(true);
    EXPECT_FALSE(Shadows().AreShadowsEnabled());
}

TEST_F(GameOptionsTest, CheckedOptionsWarnOrStoreSilentlyAndAlwaysKeepTheWord)
{
    InitGraphics();
    Game* game = NewGame();
    struct Case
    {
        uint32 iOption;
        uint32 iValue;
        // Null where the value is stored without a word in the log.
        const char* pWarning;
    };
    const Case cases[] = {
        {16, 5, "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"},
        {17, 300, "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)"},
        {74, 5, "kOptionOffscreenRenderingRetainedBacking : invalid parameter (use 0, 1, 2, 3 or 4)"},
        {76, 9, "kOptionOffscreenRenderingAntialiasingSampleCount : invalid parameter (use 0, 1, 2, 3 or 4)"},
        {19, 5, nullptr},
        {37, 5, nullptr},
        {38, 4, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iOption);
        // A recorder for each case, so the comparison below sees only what this SetOption logs.
        LogRecorder log;
        // Accepts must agree with SetOption: it turns down each value whose effect is skipped,
        // whether or not a warning goes with it.
        EXPECT_FALSE(GameOptions::Accepts(test.iOption, test.iValue));
        game->SetOption(test.iOption, test.iValue, true);
        EXPECT_EQ(game->GetOption(test.iOption), test.iValue);
        if (test.pWarning)
            EXPECT_EQ(LogRecorder::Lines(), (std::vector<Testing::LogLine>{{'W', 0, test.pWarning}}));
        else
            EXPECT_TRUE(LogRecorder::Lines().empty());
    }
    // After all the refused values the manager still holds what the game started with, so none of
    // them was applied in part.
    EXPECT_EQ(Shadows().GetShadowBufferCount(), 2u);
    EXPECT_EQ(Shadows().GetShadowBufferSize(), 1024u);
    EXPECT_EQ(Shadows().GetPCFSampleCount(), 0u);
    EXPECT_EQ(Shadows().GetScreenSpaceBlurPassCount(), 1u);
    EXPECT_EQ(Shadows().GetScreenSpaceBlurDownScaleU(), 1u);
    EXPECT_FALSE(Target()->IsRetainedBacking());

    // What the tools may store: the values with an effect, and any value of an option without one.
    for (const auto& [option, value] : {std::pair<uint32, uint32>{16, 4}, {17, 4096}, {19, 8}, {74, 4}, {11, 2}, {3, 12345}, {13, 7}})
        EXPECT_TRUE(GameOptions::Accepts(option, value)) << option;
    // Shader quality has effects for 0, 1 and 2 only, so 3 is turned down.
    EXPECT_FALSE(GameOptions::Accepts(11, 3));

    // The buffer count doubles as the switch: 0 turns shadows off and 2 turns them on again.
    game->SetOption(16, 0, true);
    EXPECT_FALSE(Shadows().AreShadowsEnabled());
    game->SetOption(16, 2, true);
    EXPECT_TRUE(Shadows().AreShadowsEnabled());
    EXPECT_EQ(Shadows().GetShadowBufferCount(), 2u);
    game->SetOption(17, 2048, true);
    EXPECT_EQ(Shadows().GetShadowBufferSize(), 2048u);
    // One word carries both switch and mode: 3 turns retained backing on and reads back as mode 3.
    game->SetOption(74, 3, true);
    EXPECT_TRUE(Target()->IsRetainedBacking());
    EXPECT_EQ(Target()->GetRetainedBackingMode(), 3u);
    game->SetOption(76, 4, true);
    EXPECT_EQ(Target()->GetAntialiasingSampleCount(), 4u);
}

TEST_F(GameOptionsTest, TextureOptionsAreBoundedByTheDevice)
{
    Game* game = NewGame();
    // Sets a small limit first: anisotropy of at most 4 and a mipmap bias within 2.0 either way.
    Device()->SetTextureLimits(4, 2.0f);
    // Preset 3 writes 8 into option 23, and the device then cuts it to its limit of 4 without
    // changing the word.
    game->SetOption(1, 3, true);
    EXPECT_EQ(game->GetOption(23), 8u);
    EXPECT_EQ(Device()->GetAnisotropyLevel(), 4u);
    Device()->SetTextureLimits(16, 2.0f);
    game->SetOption(1, 3, true);
    EXPECT_EQ(Device()->GetAnisotropyLevel(), 8u);
    // Not a known preset, so option 23 keeps the 8 from before.
    game->SetOption(1, 5, true);
    EXPECT_EQ(game->GetOption(23), 8u);
    // The device does not take a level of 3 and stays at 8, whereas 2 below is taken.
    game->SetOption(23, 3, true);
    EXPECT_EQ(Device()->GetAnisotropyLevel(), 8u);
    game->SetOption(23, 2, true);
    EXPECT_EQ(Device()->GetAnisotropyLevel(), 2u);

    // Pairs of requested and resulting bias: 3.0 and -7.0 end at the nearer limit, and a NaN,
    // which compares false with every number, must still come out as a usable value, here -2.0.
    const std::pair<float, float> biases[] = {{-0.5f, -0.5f}, {3.0f, 2.0f}, {-7.0f, -2.0f}, {std::numeric_limits<float>::quiet_NaN(), -2.0f}};
    for (const auto& [bias, expected] : biases)
    {
        game->SetOption(24, Bits(bias), true);
        EXPECT_EQ(Device()->GetMipmapBias(), expected) << bias;
        // Compares the bits and not the floats, because a NaN is not equal to itself.
        EXPECT_EQ(game->GetOption(24), Bits(bias));
    }
}

TEST_F(GameOptionsTest, DeviceAndInputOptions)
{
    InitSound();
    Game* game = NewGame();
    // Indexed by the option's value: 1 stands for -90 degrees, 2 for 180 and 3 for 90.
    const int16 angles[] = {0, -90, 180, 90};
    for (uint32 value = 0; value < 4; ++value)
    {
        game->SetOption(12, value, true);
        // The angle is held in three places, and one SetOption has to bring them all into line.
        EXPECT_EQ(Device()->GetScreenRotation(), angles[value]);
        EXPECT_EQ(pKernel->GetINPDevice()->GetScreenRotation(), angles[value]);
        EXPECT_EQ(System::GetScreenOrientation(), angles[value]);
    }
    // Outside the four values, so the 90 degrees from value 3 stay.
    game->SetOption(12, 4, true);
    EXPECT_EQ(Device()->GetScreenRotation(), 90);
    // The orientation in System does not belong to this game, so it is set back for later tests.
    game->SetOption(12, 0, true);

    // The word is a percentage: 50 gives 0.5, and 250 is held at full volume.
    game->SetOption(22, 50, true);
    EXPECT_FLOAT_EQ(pKernel->GetSNDDevice()->GetMasterVolume(), 0.5f);
    game->SetOption(22, 250, true);
    EXPECT_FLOAT_EQ(pKernel->GetSNDDevice()->GetMasterVolume(), 1.0f);
    game->SetOption(55, 0, true);
    EXPECT_FALSE(pKernel->GetSNDDevice()->IsSpatializationEnabled());

    game->SetOption(4, 3, true);
    EXPECT_EQ(Device()->GetSwapInterval(), 3u);
    // The device does not take 9 and keeps the interval of 3.
    game->SetOption(4, 9, true);
    EXPECT_EQ(Device()->GetSwapInterval(), 3u);
    // Neither OpenGL ES back end can suspend rendering: the option leaves the device drawing.
    game->SetOption(25, 0, true);
    EXPECT_FALSE(Device()->IsRenderingSuspended());
    // 0x105 counts as 5, so its higher bits do not reach the limit. 0x10 ends at 6, the same
    // number a new game starts with.
    game->SetOption(43, 0x105, true);
    EXPECT_EQ(Device()->GetMaxVertexLightsPerPass(), 5u);
    game->SetOption(43, 0x10, true);
    EXPECT_EQ(Device()->GetMaxVertexLightsPerPass(), 6u);
    game->SetOption(44, 0x20, true);
    EXPECT_EQ(Device()->GetMaxPixelLightsPerPass(), 12u);

    // 0x103 likewise counts as 3, and 20 is held at 8 joypads.
    game->SetOption(53, 0x103, true);
    EXPECT_EQ(pKernel->GetINPDevice()->GetMaxJoypadsAllowed(), 3u);
    game->SetOption(53, 20, true);
    EXPECT_EQ(pKernel->GetINPDevice()->GetMaxJoypadsAllowed(), 8u);
    game->SetOption(52, 0, true);
    EXPECT_FALSE(pKernel->GetINPDevice()->IsHomeButtonMenuAllowed());
    game->SetOption(54, 4096, true);
    EXPECT_EQ(game->GetAIRuntime()->GetStringPoolSize(), 4096u);

    // The particle limit is clamped where the particle systems read it; the word keeps the value.
    game->SetOption(62, 100000, true);
    EXPECT_EQ(game->GetOption(62), 100000u);
}

TEST_F(GameOptionsTest, ShaderQualitySetsTheProgramSwitchesFromTheCapabilities)
{
    Game* game = NewGame();
    struct Case
    {
        // The first three are what the device can do, the last two which program switches should
        // then be on.
        bool bFirst, bSecond, bFixedFunction;
        uint32 iQuality;
        bool bExpectedFirst, bExpectedSecond;
    };
    // Quality 2 turns on each switch the device supports. Quality 1 turns on the first, or the
    // second where the first is missing. Quality 0 turns both off, except on a device without
    // fixed function, which still needs its programs.
    const Case cases[] = {
        {true, true, true, 2, true, true},    {true, false, false, 2, true, false}, {true, true, true, 1, true, false},
        {false, true, false, 1, false, true}, {true, true, true, 0, false, false},  {true, true, false, 0, true, true},
    };
    for (const Case& test : cases)
    {
        // Set before the option, because the switches are worked out from the capabilities when
        // the quality is applied.
        Device()->SetProgramCapabilities(test.bFirst, test.bSecond, test.bFixedFunction);
        game->SetOption(11, test.iQuality, true);
        EXPECT_EQ(Device()->IsProgramSwitchOn(0), test.bExpectedFirst);
        EXPECT_EQ(Device()->IsProgramSwitchOn(1), test.bExpectedSecond);
        // Other values change nothing.
        game->SetOption(11, 3, true);
        EXPECT_EQ(Device()->IsProgramSwitchOn(0), test.bExpectedFirst);
        EXPECT_EQ(game->GetOption(11), 3u);
    }
}

TEST_F(GameOptionsTest, SomeRenderOptionsWaitForARendererThatExists)
{
    Game* game = NewGame();
    // Here the graphics come up after the game is made, the reverse of the tests above, and there
    // must be no renderer yet; the rest of the test depends on that.
    InitGraphics();
    ASSERT_FALSE(pKernel->HasRenderer());
    game->SetOption(46, 1, true);
    game->SetOption(47, 0x10280, true);
    game->SetOption(40, 0, true);
    // Setting these options must not create the renderer as a side effect.
    EXPECT_FALSE(pKernel->HasRenderer());
    EXPECT_FALSE(Target()->IsOffscreenRenderingEnabled());

    // Bloom makes the renderer; from then on the others act.
    game->SetOption(5, 0, true);
    ASSERT_TRUE(pKernel->HasRenderer());
    EXPECT_FALSE(Target()->IsBloomEnabled());
    // The same options once more, since their first setting had no effect to build on.
    game->SetOption(46, 1, true);
    game->SetOption(47, 0x10280, true);
    game->SetOption(48, 0x1E0, true);
    game->SetOption(40, 0, true);
    game->SetOption(34, 1, true);
    EXPECT_TRUE(Target()->IsOffscreenRenderingEnabled());
    // Only the low 16 bits count as the width: 0x10280 gives 0x280, which is 640.
    EXPECT_EQ(Target()->GetOffscreenBufferWidth(), 0x280u);
    EXPECT_EQ(Target()->GetOffscreenBufferHeight(), 0x1E0u);
    EXPECT_FALSE(pKernel->GetRenderer()->GetUseAutomaticRuntimeBatching());
    EXPECT_TRUE(pKernel->GetRenderer()->GetUseSoftParticles());
}

TEST_F(GameOptionsTest, ParticleOptionsReachEveryEmitter)
{
    Game* game = NewGame();
    game->SetOption(kOptionParticlesEnabled, 0, true);
    game->SetOption(kOptionParticlesRotationEnabled, 0, true);
    game->SetOption(kOptionMaxParticlesPerEmitter, 300, true);
    EXPECT_FALSE(GFXParticleOptions::IsEnabled());
    EXPECT_FALSE(GFXParticleOptions::IsRotationEnabled());
    EXPECT_EQ(GFXParticleOptions::GetMaxParticlesPerEmitter(), 300u);
    // These settings are static and shared by all games in the process, so they are put back for
    // later tests.
    game->SetOption(kOptionParticlesEnabled, 1, true);
    game->SetOption(kOptionParticlesRotationEnabled, 1, true);
    game->SetOption(kOptionMaxParticlesPerEmitter, 8192, true);
    EXPECT_TRUE(GFXParticleOptions::IsEnabled());
    EXPECT_TRUE(GFXParticleOptions::IsRotationEnabled());
}

// One vertex with three joints, as a mesh file stores it.
uint8 LoadedInfluenceCount()
{
    File file;
    file.OpenInMemory(true);
    file << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(40) << uint8(2) << uint8(0);
    file << Vector3(1, 2, 3) << Vector3(0, 1, 0) << Vector2(0, 0) << uint8(100) << uint8(100) << uint8(55) << uint8(0) << uint8(1) << uint8(2)
         << uint8(3) << uint8(0);
    // The bytes written are handed to a second file object, which the loader reads from the start.
    File reader;
    reader.OpenInMemory(true);
    reader.AddData(file.GetDataSize(), file.GetData());
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    EXPECT_TRUE(buffer->Load(reader, nullptr));
    // Read before Release, after which the buffer may no longer be used.
    const uint8 count = buffer->GetSkinningInfluenceCount();
    buffer->Release();
    return count;
}

TEST_F(GameOptionsTest, TheJointsPerVertexOptionLimitsTheMeshesLoadedAfterIt)
{
    Game* game = NewGame();
    // A new game leaves the limit at 4, so the three joints of the sample mesh all get through.
    EXPECT_EQ(GFXVertexBuffer::GetMaxSkinningInfluences(), 4);
    EXPECT_EQ(LoadedInfluenceCount(), 3);
    // Pairs the word with the limit it should give, held between 1 and 4: 0 gives 1 and 5 gives 4.
    struct Case
    {
        uint32 iValue;
        uint8 iInfluences;
    };
    // 258 would be 2 if only its low byte were read.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 4}, Case{258, 4}})
    {
        SCOPED_TRACE(c.iValue);
        game->SetOption(kOptionMeshSkinningMaxJointsPerVertex, c.iValue, true);
        EXPECT_EQ(game->GetOption(kOptionMeshSkinningMaxJointsPerVertex), c.iValue);
        EXPECT_EQ(GFXVertexBuffer::GetMaxSkinningInfluences(), c.iInfluences);
        // The mesh has three joints, so a limit above that changes nothing: a limit of 2 loads
        // two, a limit of 4 still three.
        EXPECT_EQ(LoadedInfluenceCount(), c.iInfluences < 3 ? c.iInfluences : 3);
    }
    // The limit is static and would cut down meshes loaded by later tests.
    game->SetOption(kOptionMeshSkinningMaxJointsPerVertex, 4, true);
}

TEST_F(GameOptionsTest, TheCallbackHearsAppliedOptionsOnlyAndDisplayModeIsLeftToIt)
{
    Game* game = NewGame();
    // One entry per call of the callback, with the game, the option and the value, so order and
    // repeats are checked too.
    std::vector<std::tuple<Game*, uint32, uint32>> heard;
    // The lambda captures nothing and gets the vector through the data pointer, which is how the
    // callback carries its state.
    game->SetOptionChangedCallback(
        [](Game* changed, uint32 option, uint32 value, void* data) {
            static_cast<std::vector<std::tuple<Game*, uint32, uint32>>*>(data)->emplace_back(changed, option, value);
        },
        &heard);
    game->SetOption(0, 1, true);
    // With the last argument false the word is only stored: no effect follows, and the callback is
    // not called.
    game->SetOption(22, 40, false);
    game->SetOption(77, 9, true);
    EXPECT_EQ(heard, (std::vector<std::tuple<Game*, uint32, uint32>>{{game, 0, 1}, {game, 77, 9}}));
    EXPECT_EQ(game->GetOption(22), 40u);
    // Not applied: the device keeps its own starting volume.
    EXPECT_FLOAT_EQ(pKernel->GetSNDDevice()->GetMasterVolume(), 0.5f);
}

TEST_F(GameOptionsTest, AnIndexOutsideTheTableIsRefusedWithAWarning)
{
    Game* game = NewGame();
    // 95 is the last index of the table. It gets a value of its own so that a write just past the
    // end would not go unnoticed.
    game->SetOption(95, 7, true);
    LogRecorder log;
    // The first index past the end, the one after it and the largest a uint32 can hold.
    for (uint32 option : {96u, 97u, 0xFFFFFFFFu})
        game->SetOption(option, 5, true);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Game::SetOption ( ) : option"), 3u);
    EXPECT_EQ(game->GetOption(95), 7u);
    // Reading outside the table gives 0, not the 5 that was refused.
    EXPECT_EQ(game->GetOption(96), 0u);
}

TEST_F(GameOptionsTest, ResumeRestoresTheScreenOrientation)
{
    Game* game = NewGame();
    // Value 3 stands for 90 degrees.
    game->SetOption(12, 3, true);
    ASSERT_TRUE(game->Start());
    game->Pause();
    // Changes both angles behind the game's back while it is paused, so the 90 found after Resume
    // must have been set again from the stored option.
    pKernel->GetINPDevice()->SetScreenRotation(0);
    System::SetScreenOrientation(0);
    ASSERT_TRUE(game->Resume());
    EXPECT_EQ(pKernel->GetINPDevice()->GetScreenRotation(), 90);
    EXPECT_EQ(System::GetScreenOrientation(), 90);
    // Puts the process-wide orientation back to 0 for the tests that follow.
    game->SetOption(12, 0, true);
}
}
}
