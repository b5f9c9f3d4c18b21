// Sends arbitrary bytes to a game's binary-protocol endpoint over a socket, as a client (first byte
// even) or to a host (odd), and runs the frames that cut, route, process and deliver them: no
// input reaches past a frame's bytes, and whatever a peer claims, this engine's own users stay.
// Each input meets a game of its own.
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/FreePort.h"
#include "Tools/Game/GameFileWriter.h"

#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using namespace Quorin::ClientCore;

// Inputs past this are cut: the socket pair must take the bytes in one write.
constexpr size_t kMaxInput = 64 * 1024;
constexpr uint32 kFrames = 3;

Buffer gGameFile;
uint32 gPort = 0;

bool Serve(String&, Buffer& file, float&, uint32&, uint32&, void*) { return file.AddData(gGameFile.GetDataSize(), gGameFile.GetData()); }

// A game with its network and game managers, made for one input and gone after it: what one input
// leaves never meets the next, so every input found fails alone.
struct Session
{
    Game* pGame = nullptr;
    NetworkManager* pNetwork = nullptr;
    GameManager* pManager = nullptr;

    bool Open()
    {
        // What the kernel keeps of the network is the one state outside the session.
        Kernel::NetworkInfos& kernel = *Kernel::GetInstance()->GetNetworkInfos();
        kernel.oServers.RemoveAll();
        kernel.iNetworkStatus = kernel.iCurrentServerID = kernel.iCurrentServerState = 0;
        kernel.iCurrentSessionID = kernel.iCurrentSessionState = 0;
        kernel.fCurrentPingDelay = kernel.fAveragePingDelay = 0.0f;
        kernel.sEnvironmentURL.Empty();
        pGame = Kernel::GetInstance()->GetGameFactory()->GetGame("Fuzzed");
        pNetwork = new (QUORIN_HERE) NetworkManager();
        pManager = new (QUORIN_HERE) GameManager();
        if (!pGame || !pNetwork || !pManager)
            return false;
        pNetwork->Initialize(Kernel::GetInstance(), pManager);
        pManager->SetNetworkManager(pNetwork);
        pManager->SetGame(pGame, String());
        return true;
    }
    ~Session()
    {
        if (pManager)
            pManager->SetGame(nullptr, String());
        if (pGame)
            pGame->Release();
        delete pManager;
        delete pNetwork;
    }
};

// Hosting without the network thread: the fuzzer is the only one to move bytes.
void Host(KXBINConnectionManager* protocol)
{
    protocol->Host(gPort);
    protocol->Stop();
    while (protocol->IsRunning())
        usleep(100);
}

bool IsListed(KXBINConnectionManager* protocol, KXBINRequest* connection)
{
    for (uint32 i = 0; i < protocol->GetConnectionCount(); ++i)
        if (protocol->GetConnectionAt(i) == connection)
            return true;
    return false;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1) || !Tools::GameFileWriter::WriteToBuffer(Tools::GameDescription(), gGameFile))
        std::abort();
    File::SetOpenFileCallback(&Serve, nullptr);
    gPort = uint32(Quorin::Testing::FreeLoopbackPort());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > kMaxInput)
        return 0;
    Session session;
    if (!session.Open())
        std::abort();
    Game* game = session.pGame;
    KXBINConnectionManager* protocol = session.pNetwork->GetKXBINConnectionManager();
    if (data[0] & 1)
        Host(protocol);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    const uint32 mainUser = game->GetMainUserID();
    KXBINRequest* connection = protocol->CreateConnection(ends[0]);
    connection->SetOutgoing(false);
    if (write(ends[1], data + 1, size - 1) != ssize_t(size - 1))
        std::abort();
    connection->ReceivePendingData();
    for (uint32 frame = 0; frame < kFrames; ++frame)
    {
        session.pNetwork->Update();
        session.pManager->Update();
        Kernel::GetInstance()->Update();
    }
    // A peer never removes or takes over this engine's own user.
    const GamePlayer* user = game->GetPlayer(game->GetMainUserID());
    if (!user || !user->IsLocal() || (protocol->IsHosting() && game->GetMainUserID() != mainUser))
        std::abort();
    if (IsListed(protocol, connection))
    {
        protocol->RemoveConnection(connection);
        delete connection;
    }
    close(ends[1]);
    return 0;
}
