// A game's script reaches the host through the "system" package: the bridge's own client function.
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Game/GameDescription.h"
#include "Tools/Game/GameFileWriter.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Quorin::Testing
{
namespace
{
using SystemPackageShellTest = ShellTest;

// The main pack holds the game "Hello" whose user runs "Presenter": on its first frame it asks the host
// to stop presenting.
TEST_F(SystemPackageShellTest, AScriptStopsPresentationThroughTheHostsEngineEvent)
{
    // The flag starts at 0 and the handler sets it to 1 before calling the host, so the request
    // goes out on the first frame and later frames skip it.
    oFolder.Write("Sources/Presenter/model.txt", "variable asked number 0\n");
    oFolder.Write("Sources/Presenter/handlers/onEnterFrame.lua", "function Presenter.onEnterFrame ( )\n"
                                                                   "  if this.asked ( ) == 0 then\n"
                                                                   "    this.asked ( 1 )\n"
                                                                   "    system.callClientFunction ( 'onEngineEvent', 1, false )\n"
                                                                   "  end\n"
                                                                   "end\n");
    // Built files go to a folder beside the sources, so the walk below packs what the tool wrote
    // and not the Lua text.
    const std::string built = oFolder / "Built";
    ASSERT_TRUE(Tools::AIModelSource::Build(EngineCore::String((oFolder / "Sources/Presenter").c_str()), "Presenter", EngineCore::String((built + "/").c_str())));
    Entries entries;
    for (const auto& file : std::filesystem::recursive_directory_iterator(built))
        if (file.is_regular_file())
        {
            std::ifstream in(file.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // Entry names are relative to the built folder, so the pack has the same layout as the
            // tool's output.
            entries.emplace_back(std::filesystem::relative(file.path(), built).string(), bytes.str());
        }
    Tools::GameDescription game;
    game.iGameIdentifier = 1;
    game.aUserAIModels.Add("Presenter");
    EngineCore::Buffer gameBytes;
    ASSERT_TRUE(Tools::GameFileWriter::WriteToBuffer(game, gameBytes));
    // The game file only names its user model; the model itself comes from the built entries in
    // the same pack. The length is passed explicitly because the bytes are binary and may contain
    // zeros.
    entries.emplace_back("Games/Hello.gam", std::string(reinterpret_cast<const char*>(gameBytes.GetData()), gameBytes.GetDataSize()));
    const std::string main = WritePack("QelMain.kpk", entries);

    ASSERT_EQ(QelEngine_InitClient("unused", oFolder.Path().c_str(), (oFolder / "Cache").c_str()), 1);
    ASSERT_EQ(QelClient_SetGraphicsDeviceHost(&oHost), 1);
    ASSERT_EQ(QelEngine_StartClient(nullptr, main.c_str()), 1);
    // Checked before any frame has run, so that the false at the end must come from the frames in
    // between.
    EXPECT_TRUE(QelEngine_IsPresentEnabled());
    for (int i = 0; i < 3; ++i)
        QelEngine_RunClientFrame();
    // Stops here if the game never ran a frame; otherwise a pack that failed to load would look
    // like a script whose call did not reach the host.
    ASSERT_GT(QelEngine_GetGameFrameCount(), 0u);
    EXPECT_FALSE(QelEngine_IsPresentEnabled());
}
}
}
