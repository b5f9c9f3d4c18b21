#pragma once

#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tools/AI/AIModelSource.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quorin::Testing
{
// A game whose models are written as Lua sources, built into a main pack and launched on a 320 x 480
// view of the scripted host (or of the host a test gives); frames run one at a time.
class ShellGameTest : public ShellTest
{
protected:
    ShellGameTest() : oApplication(oHost) {}
    explicit ShellGameTest(Platform::PlatformHost& host) : oApplication(host) {}

    // The model `name` from the sources written under "name/" of `oSources`.
    void BuildModel(const char* name)
    {
        const std::string sources = oSources.Path() + "/", root = oRoot.Path() + "/";
        ASSERT_TRUE(Tools::AIModelSource::Build(EngineCore::String((sources + name).c_str()), name, EngineCore::String(root.c_str())));
    }

    // The main pack holds `game` under `gameFile` and every file built under `oRoot`; the view is
    // `width` x `height`, with the bundle's `options`.
    void LaunchGame(const Tools::GameDescription& game, const char* gameFile, uint16 width = 320, uint16 height = 480,
                    const Platform::QelEngine_ViewOptions& options = Platform::QelEngine_ViewOptions())
    {
        EngineCore::Buffer bytes;
        ASSERT_TRUE(Tools::GameFileWriter::WriteToBuffer(game, bytes));
        Entries entries{{gameFile, std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize())}};
        for (const auto& file : std::filesystem::recursive_directory_iterator(oRoot.Path()))
            if (file.is_regular_file())
            {
                std::ifstream in(file.path(), std::ios::binary);
                std::ostringstream content;
                content << in.rdbuf();
                entries.emplace_back(std::filesystem::relative(file.path(), oRoot.Path()).string(), content.str());
            }
        oLaunch.sLibraryFolder = oFolder.Path().c_str();
        oLaunch.sDocumentsFolder = oFolder.Path().c_str();
        oLaunch.sCacheFolder = (oFolder / "Cache").c_str();
        oLaunch.sMainPackURI = WritePack("QelMain.kpk", entries).c_str();
        ASSERT_TRUE(oApplication.DidFinishLaunching(width, height, options, oLaunch, nullptr));
    }

    // The same pack launched again in a second application, as a second run of the player starts it.
    void Relaunch(Platform::QelEngine_AppDelegate& application)
    {
        ASSERT_TRUE(application.DidFinishLaunching(320, 480, Platform::QelEngine_ViewOptions(), oLaunch, nullptr));
    }

    // A game whose one user model `model` has the Lua `handlers` (name, source) and the "model.txt"
    // `declarations` (none by default), launched from "Games/<model>.gam".
    void LaunchUserModelGame(const char* model, std::initializer_list<std::pair<const char*, const char*>> handlers, const char* declarations = "\n")
    {
        const std::string folder = std::string(model) + "/";
        oSources.Write(folder + "model.txt", declarations);
        for (const auto& [name, source] : handlers)
            oSources.Write(folder + "handlers/" + name + ".lua", source);
        ASSERT_NO_FATAL_FAILURE(BuildModel(model));
        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add(model);
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, ("Games/" + std::string(model) + ".gam").c_str()));
    }

    // One frame after the host delivers `events`: the lines logged in it that begin with one of `prefixes`.
    std::vector<std::string> Frame(std::vector<Platform::HostEvent> events, std::initializer_list<const char*> prefixes)
    {
        oHost.aEvents.assign(events.begin(), events.end());
        EngineCore::Testing::LogRecorder::Clear();
        oApplication.Run(oApplication.GetView().GetEngineFramesRun() + 1, false);
        std::vector<std::string> lines;
        for (const EngineCore::Testing::LogLine& line : EngineCore::Testing::LogRecorder::Lines())
            for (const char* prefix : prefixes)
                if (line.sText.rfind(prefix, 0) == 0)
                {
                    lines.push_back(line.sText);
                    break;
                }
        return lines;
    }

    static Platform::HostEvent Button(bool down, float x, float y)
    {
        Platform::HostEvent event = Event(Platform::HostEvent::kPointerButton, x, y);
        event.bDown = down;
        return event;
    }

    TempFolder oSources;
    TempFolder oRoot;
    Platform::QelEngine_ViewLaunch oLaunch;
    Platform::QelEngine_AppDelegate oApplication;
};
}
