/*
 * Checks that a player shuts down fully when its game quits after downloading a pack. The test
 * writes the pack, serves it from a local HTTP process and launches a game whose key handler
 * contains that server's port, so the server must be ready first. One handler both downloads and
 * quits, choosing by the file's cache status, so the second press must wait until that status is
 * 1.
 */
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Support/BuiltPaths.h"

#include <chrono>
#include <string>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// The served file has the same name in both runs; pName is the name it gets in the cache, and
// bHoldsGame decides whether a game file is packed beside the note.
struct DownloadedPack
{
    const char* pName;
    bool bHoldsGame;
};

// A game downloads a pack from a local server into the cache (which mounts it) and then quits.
class CachePackGameTest : public ShellGameTest, public ::testing::WithParamInterface<DownloadedPack>
{
protected:
    // Down and up go into separate frames, so the next press starts from a released key.
    void Press()
    {
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = true;
        Frame({key}, {});
        key.bDown = false;
        Frame({key}, {});
    }
};

// The first key press fetches the pack, the next quits: the player ends as the game asked, whatever
// the pack holds, the cache's mounted pack unmounted and destroyed once.
TEST_P(CachePackGameTest, AGameQuitsAfterItDownloadedAPack)
{
    const DownloadedPack& pack = GetParam();
    Entries entries{{"Resources/Note.txt", "note"}};
    if (pack.bHoldsGame)
        entries.emplace_back("Games/Extra.gam", GameFile(2));
    WritePack("Served/served.kpk", entries);
    PeerProcess server({"python3", BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ", oFolder / "Served");
    ASSERT_TRUE(server.IsReady());
    const std::string name = pack.pName;
    const std::string handler = "function Fetcher.onKeyboardKeyDown ( nKey )\n"
                                "    if cache.getFileStatus ( \"" + name + "\" ) == 1 then\n"
                                "        application.quit ( )\n"
                                "    else\n"
                                "        cache.addFile ( \"" + name + "\", \"http://127.0.0.1:" + server.ReadyText() + "/files/served.kpk\" )\n"
                                "    end\n"
                                "end\n";
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Fetcher", {{"onKeyboardKeyDown", handler.c_str()}}));
    Frame({}, {});
    Frame({}, {});
    Press();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop also ends at the deadline, so the status is asserted again afterwards to tell a
    // finished download from a timeout.
    while (pKernel->GetHost().CacheGetFileStatus(EngineCore::String(name.c_str())) != 1.0f && std::chrono::steady_clock::now() < deadline)
        Frame({}, {});
    ASSERT_EQ(pKernel->GetHost().CacheGetFileStatus(EngineCore::String(name.c_str())), 1.0f);
    EXPECT_TRUE(Logged("Packfile : " + name + " loaded from cache"));

    Press();
    for (int frame = 0; frame < 100 && !oApplication.GetView().IsStopped(); ++frame)
        Frame({}, {});
    EXPECT_TRUE(oApplication.GetView().IsStopped());
    EXPECT_TRUE(oApplication.GetView().HasGameQuit());
    EXPECT_FALSE(pKernel->IsInitialized());
}

// Test names may not contain the dot of a pack's file name, so the suffix comes from bHoldsGame:
// n.k01 runs as WithAGame.
INSTANTIATE_TEST_SUITE_P(Packs, CachePackGameTest, ::testing::Values(DownloadedPack{"n.kpk", false}, DownloadedPack{"n.k01", true}),
                         [](const ::testing::TestParamInfo<DownloadedPack>& info) { return info.param.bHoldsGame ? std::string("WithAGame") : std::string("WithoutAGame"); });
}
}
