#include "ClientCore/Engine/QelClient.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/PostPassReference.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

// Drawn for real: the headless host's pbuffer, made before the application that draws into it (and
// llvmpipe's blocks held by its generated code not counted as leaks, from the launch on).
struct HeadlessHostHolder
{
    EngineCore::Testing::LeakCheckPause oPause;
    Platform::HeadlessGLHost oHeadless;
};

// A game played through the shell on the headless host: the sample's camera looks at one of the
// sample's walkers under a sun, and the user's script turns the scene's bloom and colour levels on
// and off with a key. The frames come back through the player's screenshot call. The parameter
// forces OpenGL ES 1.1.
class PostEffectsGameTest : private HeadlessHostHolder, public ShellGameTest, public ::testing::WithParamInterface<bool>
{
protected:
    static constexpr int kSize = 64;

    PostEffectsGameTest() : ShellGameTest(oHeadless) {}

    void SetUp() override
    {
        ShellGameTest::SetUp();
        // The sample's camera model and the walker's mesh, material and texture, as its build wrote them.
        const std::filesystem::path sample(Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER));
        for (const char* file : {"Models/Camera.mdo", "Resources/Meshes/Walker.msh", "Resources/Materials/WalkerRed.mat", "Resources/Textures/Walker.tga"})
        {
            std::filesystem::create_directories(std::filesystem::path(oRoot / file).parent_path());
            std::filesystem::copy_file(sample / file, oRoot / file);
        }

        oSources.Write("PostUser/model.txt", "variable on boolean false\n");
        oSources.Write("PostUser/handlers/onInit.lua", "function PostUser.onInit ( )\n"
                                                       "    user.setScene ( this.getUser ( ), \"Post\" )\n"
                                                       "end\n");
        oSources.Write("PostUser/handlers/onKeyboardKeyDown.lua",
                       "function PostUser.onKeyboardKeyDown ( nKey )\n"
                       "    local hScene = user.getScene ( this.getUser ( ) )\n"
                       "    this.on ( not this.on ( ) )\n"
                       "    local nOn = 0\n"
                       "    if this.on ( ) then nOn = 1 end\n"
                       "    scene.setBloomIntensity ( hScene, 0.8 * nOn )\n"
                       "    scene.setBloomThreshold ( hScene, 0.5 )\n"
                       "    scene.setBloomColoring ( hScene, 1 )\n"
                       "    scene.setBloomMotionBlurFactor ( hScene, 0 )\n"
                       "    scene.setColorLevels ( hScene, 1, 0.5, 0, 0.5 * nOn )\n"
                       "    log.message ( \"PostUser effects \", this.on ( ) )\n"
                       "end\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("PostUser"));

        // Options as the scene writer's own command line takes them.
        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x203040FF);
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, 0x406080FF);
        for (const auto& [kind, name] : {std::pair{2, "Walker"}, {3, "WalkerRed"}, {1, "Walker"}})
            scene.aResources.Add(EngineCore::ResourceRef{uint8(kind), EngineCore::String(name)});
        const std::vector<std::vector<std::pair<std::string, std::string>>> objects = {
            {{"--translation", "0,5.5,12"}, {"--shape", "mesh=Walker,material=WalkerRed"}},
            {{"--type", "4"}, {"--light", "2:FFF4E0FF"}, {"--rotation", "-55,-30,0"}}};
        for (size_t i = 0; i < objects.size(); ++i)
        {
            Tools::ObjectRecordBuilder records;
            records.Start(scene.aObjects[scene.aObjects.Add(Tools::ObjectRecordDescription())]);
            records.Current().iID = uint32(i + 1);
            for (const auto& [option, value] : objects[i])
                ASSERT_TRUE(records.Apply(option, value)) << option;
        }
        std::filesystem::create_directories(oRoot / "Scenes");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(scene, (oRoot / "Scenes/Post.scn").c_str()));

        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add("PostUser");
        game.sUserMainCameraModel = "Camera";
        game.aScenes.Add({EngineCore::String("Post"), 0});
        Platform::QelEngine_ViewOptions options;
        options.bAllowGLES2 = !GetParam();
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Post.gam", kSize, kSize, options));

    }

    // One frame after the headless host delivers `events`: the lines logged in it that begin with one
    // of `prefixes`.
    std::vector<std::string> Frame(const std::vector<Platform::HostEvent>& events, std::initializer_list<const char*> prefixes)
    {
        for (const Platform::HostEvent& event : events)
            oHeadless.PushEvent(event);
        return ShellGameTest::Frame({}, prefixes);
    }

    // The frame after `events`, as the player's screenshot call writes it (a BMP, bottom row first).
    PostImage FrameAfter(const std::vector<Platform::HostEvent>& events)
    {
        Frame(events, {});
        std::vector<uint8> file;
        const auto keep = [](const char*, const void* bytes, unsigned size, void* data)
        {
            auto* out = static_cast<std::vector<uint8>*>(data);
            out->assign(static_cast<const uint8*>(bytes), static_cast<const uint8*>(bytes) + size);
            return 1;
        };
        EXPECT_EQ(QelClient_SaveScreen("frame.bmp", keep, &file), 1);
        std::vector<uint8> rgba(size_t(kSize) * kSize * 4, 0);
        if (file.size() < 54 || file[18] != kSize || file[22] != kSize)
        {
            ADD_FAILURE() << "no " << kSize << " x " << kSize << " BMP came back";
            return PostImage::FromBytes(kSize, kSize, rgba);
        }
        const size_t bytesPerPixel = file[28] / 8, row = (size_t(kSize) * bytesPerPixel + 3) / 4 * 4;
        EXPECT_GE(file.size(), 54 + row * kSize);
        for (size_t y = 0; y < kSize && file.size() >= 54 + row * kSize; ++y)
            for (size_t x = 0; x < kSize; ++x)
            {
                const uint8* bgr = file.data() + 54 + y * row + x * bytesPerPixel;
                uint8* out = rgba.data() + (y * kSize + x) * 4;
                out[0] = bgr[2], out[1] = bgr[1], out[2] = bgr[0], out[3] = 255;
            }
        return PostImage::FromBytes(kSize, kSize, rgba);
    }

    static Platform::HostEvent Key(bool down)
    {
        Platform::HostEvent event = Event(Platform::HostEvent::kKey);
        event.iKeyCode = 36;
        event.bDown = down;
        return event;
    }
};

TEST_P(PostEffectsGameTest, TheUsersScriptTurnsBloomAndColourLevelsOnTheFrameAsTheChainSays)
{
    // Loading the pack and the game takes the first frames; the scene then stands still.
    for (int i = 0; i < 8; ++i)
        Frame({}, {});
    const PostImage plain = FrameAfter({});
    ASSERT_EQ(plain.aTexels, FrameAfter({}).aTexels) << "the scene moves between frames";

    const std::vector<std::string> on = Frame({Key(true), Key(false)}, {"PostUser ", "Post effect "});
    // Read a frame later, where bloom's previous image would count were its motion factor not 0.
    const PostImage shown = FrameAfter({});
    const EngineCore::GFXRenderTarget* target = pKernel->GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsEffectEnabled(1));
    const auto leveled = [](const PostImage& image)
    {
        return PostImage::Render(kSize, kSize,
                                 [&](float u, float v)
                                 {
                                     const PostImage::Colour c = image.Nearest(u, v);
                                     return EngineCore::Testing::Pixel(std::min(c[0], 1.0f) * 254 / 255, std::min(c[1], 1.0f) * 190 / 255,
                                                                       std::min(c[2], 1.0f) * 126 / 255);
                                 });
    };
    if (GetParam())
    {
        // Bloom needs OpenGL ES 2.0, and says so: the levels alone change the frame.
        EXPECT_EQ(on, (std::vector<std::string>{"PostUser effects true", "Post effect 0 needs OpenGL ES 2.0 : not drawn"}));
        EXPECT_FALSE(target->IsEffectEnabled(0));
        EXPECT_LE(EngineCore::Testing::WorstChannelDifference(shown.Bytes(), leveled(plain)), 3);
    }
    else
    {
        EXPECT_EQ(on, std::vector<std::string>{"PostUser effects true"});
        ASSERT_TRUE(target->IsEffectEnabled(0));
        // Bloom over the plain frame, then the levels 1, 0.5 and 0 at factor 0.5 multiply it by twice
        // 127, 95 and 63 of 255.
        const PostImage expected = leveled(EngineCore::Testing::BloomReference(plain, 0.8f, 0.5f, 1.0f, int(target->GetEffectParameter(2))));
        EXPECT_LE(EngineCore::Testing::WorstChannelDifference(shown.Bytes(), expected), 3);
        // The walker glows into the dark background around it, which the levels alone only darken.
        const PostImage levelsOnly = leveled(plain);
        uint32 glowing = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const PostImage::Colour before = levelsOnly.Texel(x, y), after = shown.Texel(x, y);
                glowing += EngineCore::Testing::Luminance(before) < 0.3f && after[0] > before[0] + 8.0f / 255.0f ? 1 : 0;
            }
        EXPECT_GT(glowing, 0u);
    }

    // Off again: the plain frame.
    EXPECT_EQ(Frame({Key(true), Key(false)}, {"PostUser "}), std::vector<std::string>{"PostUser effects false"});
    EXPECT_LE(EngineCore::Testing::WorstChannelDifference(FrameAfter({}).Bytes(), plain), 3);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PostEffectsGameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; });
}
}
