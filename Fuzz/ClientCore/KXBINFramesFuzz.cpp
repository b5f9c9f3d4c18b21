// Sends arbitrary bytes to a game's binary-protocol endpoint over a socket, as a client (first byte
// even) or to a host (odd), and runs the frames that cut, route, process and deliver them: no
// input reaches past a frame's bytes, and whatever a peer claims, this engine's own users stay.
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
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
Game* gGame = nullptr;
NetworkManager* gNetwork = nullptr;
GameManager* gManager = nullptr;
uint32 gPort = 0;

bool Serve(String&, Buffer& file, float&, uint32&, uint32&, void*) { return file.AddData(gGameFile.GetDataSize(), gGameFile.GetData()); }

// Hosting without the network thread: the fuzzer is the only one to move bytes.
void SetHosting(bool host)
{
    KXBINConnectionManager* protocol = gNetwork->GetKXBINConnectionManager();
    if (host == protocol->IsHosting())
        return;
    protocol->Host(host ? gPort : KXBINConnectionManager::kStopPort);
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
    gGame = Kernel::GetInstance()->GetGameFactory()->GetGame("Fuzzed");
    gNetwork = new (QUORIN_HERE) NetworkManager();
    gManager = new (QUORIN_HERE) GameManager();
    if (!gGame || !gNetwork || !gManager)
        std::abort();
    gNetwork->Initialize(Kernel::GetInstance(), gManager);
    gManager->SetNetworkManager(gNetwork);
    gManager->SetGame(gGame, String());
    gPort = uint32(Quorin::Testing::FreeLoopbackPort());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > kMaxInput)
        return 0;
    SetHosting(data[0] & 1);
    KXBINConnectionManager* protocol = gNetwork->GetKXBINConnectionManager();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    const uint32 mainUser = gGame->GetMainUserID();
    KXBINRequest* connection = protocol->CreateConnection(ends[0]);
    connection->SetOutgoing(false);
    if (write(ends[1], data + 1, size - 1) != ssize_t(size - 1))
        std::abort();
    connection->ReceivePendingData();
    for (uint32 frame = 0; frame < kFrames; ++frame)
    {
        gNetwork->Update();
        gManager->Update();
        Kernel::GetInstance()->Update();
    }
    // A peer never removes or takes over this engine's own user.
    const GamePlayer* user = gGame->GetPlayer(gGame->GetMainUserID());
    if (!user || !user->IsLocal() || (protocol->IsHosting() && gGame->GetMainUserID() != mainUser))
        std::abort();
    if (IsListed(protocol, connection))
    {
        protocol->RemoveConnection(connection);
        delete connection;
    }
    close(ends[1]);
    for (uint32 i = gGame->GetPlayerCount(); i-- > 0;)
        if (const GamePlayer* player = gGame->GetPlayerAt(i); player && !player->IsLocal())
            gGame->DestroyPlayer(player->GetID());
    return 0;
}
