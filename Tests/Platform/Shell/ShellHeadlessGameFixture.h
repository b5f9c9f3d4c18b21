#pragma once

#include "ClientCore/Engine/QelClient.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Support/BuiltPaths.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/PostPassReference.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Scene/SceneDescription.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
// Drawn for real: the headless host's pbuffer, made before the application that draws into it (and
// llvmpipe's blocks held by its generated code not counted as leaks, from the launch on).
struct HeadlessHostHolder
{
    EngineCore::Testing::LeakCheckPause oPause;
    Platform::HeadlessGLHost oHeadless;
};

// The name of a test's back end: the parameter true forces OpenGL ES 1.1.
inline std::string HeadlessBackEndName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; }

// A game played through the shell on the headless host, drawn into a small square view; the frames
// come back through the player's screenshot call. The parameter forces OpenGL ES 1.1.
class HeadlessGameTest : private HeadlessHostHolder, public ShellGameTest, public ::testing::WithParamInterface<bool>
{
protected:
    static constexpr int kSize = 64;
    using Options = std::vector<std::pair<std::string, std::string>>;

    HeadlessGameTest() : ShellGameTest(oHeadless) {}

    // Files of the sample as its build wrote them, at the same place in the game's pack.
    void CopySampleFiles(std::initializer_list<const char*> files)
    {
        const std::filesystem::path sample(BesideTestProgram(QUORIN_SAMPLE_FOLDER));
        for (const char* file : files)
            std::filesystem::copy_file(sample / file, Folder(file));
    }

    // `relative` under the game's files, its folders made.
    std::string Folder(const std::string& relative)
    {
        const std::string path = oRoot / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }

    // Top-level objects with IDs from 1 on, each from the options of the scene writer's command line
    // (`--child` and `--up` included).
    static void AddObjects(Tools::SceneDescription& scene, const std::vector<Options>& objects)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            Tools::ObjectRecordBuilder records;
            records.Start(scene.aObjects[scene.aObjects.Add(Tools::ObjectRecordDescription())]);
            records.Current().iID = uint32(i + 1);
            for (const auto& [option, value] : objects[i])
                ASSERT_TRUE(records.Apply(option, value)) << option << " " << value;
        }
    }

    // `scene` gets the sample's red walker in front of the sample's camera (object 1), under a
    // directional light of `sunColor` (RRGGBBAA) shining down from the front left (object 2), over
    // `background` and with `ambient` light; the walker's files come from the sample. Both are written
    // without state bits, as the tool writes them.
    void WalkerUnderSun(Tools::SceneDescription& scene, uint32 background, uint32 ambient, const char* sunColor)
    {
        CopySampleFiles({"Resources/Meshes/Walker.msh", "Resources/Materials/WalkerRed.mat", "Resources/Textures/Walker.tga"});
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, background);
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, ambient);
        for (const auto& [kind, name] : {std::pair{2, "Walker"}, {3, "WalkerRed"}, {1, "Walker"}})
            scene.aResources.Add(EngineCore::ResourceRef{uint8(kind), EngineCore::String(name)});
        AddObjects(scene, {{{"--translation", "0,5.5,12"}, {"--shape", "mesh=Walker,material=WalkerRed"}},
                           {{"--type", "4"}, {"--light", std::string("2:") + sunColor}, {"--rotation", "-55,-30,0"}}});
    }

    // A game whose user model `user` (with the `variables` of its "model.txt") enters the scene
    // `name` and runs `onKeyDown`, the body of its key handler (which has the key as `nKey`); the
    // sample's camera model is the user's camera. Launched from "Games/<name>.gam" on a `kSize` square
    // view, and run until the scene stands.
    void LaunchSceneGame(const std::string& user, const std::string& variables, const std::string& onKeyDown, const Tools::SceneDescription& scene,
                         const std::string& name)
    {
        CopySampleFiles({"Models/Camera.mdo"});
        oSources.Write(user + "/model.txt", variables + "\n");
        oSources.Write(user + "/handlers/onInit.lua", "function " + user + ".onInit ( )\n    user.setScene ( this.getUser ( ), \"" + name + "\" )\nend\n");
        oSources.Write(user + "/handlers/onKeyboardKeyDown.lua", "function " + user + ".onKeyboardKeyDown ( nKey )\n" + onKeyDown + "end\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel(user.c_str()));
        std::filesystem::create_directories(oRoot / "Scenes");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(scene, (oRoot / ("Scenes/" + name + ".scn")).c_str()));

        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add(user.c_str());
        game.sUserMainCameraModel = "Camera";
        game.aScenes.Add({EngineCore::String(name.c_str()), 0});
        Platform::QelEngine_ViewOptions options;
        options.bAllowGLES2 = !GetParam();
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, ("Games/" + name + ".gam").c_str(), kSize, kSize, options));
        // Loading the pack and the game takes the first frames.
        for (int i = 0; i < 8; ++i)
            Frame({}, {});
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
    EngineCore::Testing::PostImage FrameAfter(const std::vector<Platform::HostEvent>& events)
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
            return EngineCore::Testing::PostImage::FromBytes(kSize, kSize, rgba);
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
        return EngineCore::Testing::PostImage::FromBytes(kSize, kSize, rgba);
    }

    // A key going down or up; the script sees `code`.
    static Platform::HostEvent Key(bool down, uint8 code = 36)
    {
        Platform::HostEvent event = Event(Platform::HostEvent::kKey);
        event.iKeyCode = code;
        event.bDown = down;
        return event;
    }
};
}
