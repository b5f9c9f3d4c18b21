#pragma once

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Games built from script sources in a fresh data folder, each of one user model of one
// onEnterFrame handler, run on a graphics device that draws into the recording driver.
class ScriptedGameTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // A driver that takes textures as large as the software renderer does.
        RecordingGL::Integers()[GL_MAX_TEXTURE_SIZE] = {16384};
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
    }

    // The game `game` whose user runs `model`, its handler being `handler`; the model has a number
    // variable "done" for handlers that run once, and the variables `variables` declares (model.txt
    // lines). The game holds the scene `scene` when one is named.
    void AddGame(const char* game, const char* model, const char* handler, const char* scene = nullptr, const char* variables = "")
    {
        BuildModel(model, handler, variables);
        Tools::GameDescription description;
        description.aUserAIModels.Add(model);
        if (scene)
            description.aScenes.Add({scene, 1});
        oRoot.Write("Games/" + std::string(game) + ".gam", GameFiles::Bytes(description));
    }

    // The model `model` built into the data folder: the number variable "done", the variables
    // `variables` declares, and `handler` as its onEnterFrame.
    void BuildModel(const char* model, const char* handler, const char* variables = "")
    {
        const std::string sources = "Sources/" + std::string(model);
        oRoot.Write(sources + "/model.txt", std::string("variable done number 0\n") + variables);
        oRoot.Write(sources + "/handlers/onEnterFrame.lua", handler);
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oRoot / sources).c_str()), model, String((oRoot.Path() + "/").c_str())));
    }

    // The game `game` whose user enters the scene "Level" on its first frame and runs `body` on its
    // second, with the scene's one object, ID 3 and tagged "Crate", as `hCrate`. The crate is made
    // with the scene writer's `options`.
    void AddCrateGame(const char* game, const char* model, const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& options = {})
    {
        WriteCrateScene(options);
        const std::string handler = std::string("function ") + model + ".onEnterFrame ( )\n"
                                    "  local n = this.done ( )\n"
                                    "  this.done ( n + 1 )\n"
                                    "  if n == 0 then application.setCurrentUserScene ( \"Level\" ) end\n"
                                    "  if n ~= 1 then return end\n"
                                    "  local hCrate = application.getCurrentUserSceneTaggedObject ( \"Crate\" )\n" +
                                    body + "end\n";
        AddGame(game, model, handler.c_str(), "Level");
    }

    // The scene "Level", of one object, ID 3 and tagged "Crate", made with the scene writer's `options`.
    void WriteCrateScene(const std::vector<std::pair<std::string, std::string>>& options = {})
    {
        Tools::SceneDescription scene;
        Tools::ObjectRecordBuilder records;
        records.Start(scene.aObjects[scene.aObjects.Add(Tools::ObjectRecordDescription())]);
        records.Current().iID = 3;
        for (const auto& [option, value] : options)
            ASSERT_TRUE(records.Apply(option, value)) << option << " " << value;
        scene.aTags.Add({String("Crate"), 3});
        oRoot.Write("Scenes/Level.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(scene, (oRoot / "Scenes/Level.scn").c_str()));
    }

    // The texts of the lines logged so far that begin with `prefix`, in order.
    static std::vector<std::string> LinesBeginningWith(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const auto& line : LogRecorder::Lines())
            if (line.sText.starts_with(prefix))
                lines.push_back(line.sText);
        return lines;
    }

    // The number the first line beginning with `prefix` logs right after it.
    static uint64 LoggedNumber(const std::string& prefix)
    {
        for (const auto& line : LogRecorder::Lines())
            if (line.sText.starts_with(prefix))
                return std::stoull(line.sText.substr(prefix.size()));
        ADD_FAILURE() << "no line " << prefix;
        return 0;
    }

    // The game, not started yet; its scripts' memory budget `byteLimit`, or the engine's default
    // for 0.
    Game* Load(const char* name, size_t byteLimit = 0)
    {
        Game* game = pKernel->GetGameFactory()->GetGame(name);
        EXPECT_NE(game, nullptr);
        if (!game)
            return nullptr;
        aGames.push_back(game);
        if (byteLimit && game->GetAIRuntime())
            game->GetAIRuntime()->GetBudget().SetByteLimit(byteLimit);
        return game;
    }

    // The game started and run for `frames` frames.
    static void Play(Game& game, int frames = 3)
    {
        Quorin::Testing::FakeClock clock;
        EXPECT_TRUE(game.Start());
        for (int frame = 0; frame < frames; ++frame)
        {
            clock.Advance(50000);
            EXPECT_TRUE(game.Update());
        }
    }

    // The game loaded, started and run for three frames.
    Game* Run(const char* name, size_t byteLimit = 0)
    {
        Game* game = Load(name, byteLimit);
        if (game)
            Play(*game);
        return game;
    }

    // How many times the log says the instruction budget stopped `model`'s onEnterFrame handler.
    static size_t CountBudgetStops(const std::string& model)
    {
        size_t stopped = 0;
        for (const auto& line : LogRecorder::Lines())
            stopped += line.sText.starts_with("[Handler] " + model + ".onEnterFrame (line ") && line.sText.ends_with("): instruction budget exceeded");
        return stopped;
    }

    Quorin::Testing::TempFolder oRoot;
};
}
