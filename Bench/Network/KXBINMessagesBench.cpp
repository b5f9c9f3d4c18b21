// Two engines in two processes, one hosting the other, trade small AI events over the binary
// protocol: this process's user pings the host's user, whose handler answers at once. Raced against
// a bare TCP echo of the same size over loopback in the same run. The host is this program again,
// started with the port in QUORIN_KXBIN_BENCH_HOST.
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/FreePort.h"
#include "Tools/Game/GameFileWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using namespace Quorin::ClientCore;
using Clock = std::chrono::steady_clock;

constexpr const char* kHostVariable = "QUORIN_KXBIN_BENCH_HOST";
constexpr uint32 kMessageBytes = 48;
// 10,000 messages a second at 60 frames a second.
constexpr uint32 kFramesPerSecond = 60;
constexpr uint32 kPingsPerFrame = 10000 / kFramesPerSecond + 1;

Buffer gGameFile;
uint64 gPongs = 0;
uint64 gPings = 0;
uint32 gReplyTo = 0;

bool Serve(String&, Buffer& file, float&, uint32&, uint32&, void*) { return file.AddData(gGameFile.GetDataSize(), gGameFile.GetData()); }

void Send(Game* game, uint32 user, const char* event, float number)
{
    MessageManager* messages = game->GetMessageManager();
    messages->PushMessageArgumentString(event);
    messages->PushMessageArgumentNumber(number);
    messages->SendAIMessage(user, String("UserAI"), MessageManager::kKindUserEvent);
}

void OnPing(AIInstance&, const AIVariable* arguments, uint32 count, void*)
{
    ++gPings;
    if (Game* game = Kernel::GetInstance()->GetCurrentGame(); game && gReplyTo)
        Send(game, gReplyTo, "onPong", count > 1 ? arguments[1].GetNumberValue() : 0.0f);
}

void OnPong(AIInstance&, const AIVariable*, uint32, void*) { ++gPongs; }

// One engine: a started game whose user runs "UserAI", with the client's managers around it.
class Engine
{
public:
    Engine()
    {
        Log::MuteMessages();
        Log::MuteWarnings();
        if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1) || !Tools::GameFileWriter::WriteToBuffer(Tools::GameDescription(), gGameFile))
            std::abort();
        File::SetOpenFileCallback(&Serve, nullptr);
        pGame = Kernel::GetInstance()->GetGameFactory()->GetGame("Bench");
        Resource* resource = nullptr;
        if (!pGame || !AIModel::Create(resource))
            std::abort();
        AIModel* model = static_cast<AIModel*>(resource);
        model->SetName("UserAI");
        model->AddHandler("onPing", &OnPing, nullptr);
        model->AddHandler("onPong", &OnPong, nullptr);
        pGame->AddUserAIModel(model);
        oNetwork.Initialize(Kernel::GetInstance(), &oManager);
        oManager.SetNetworkManager(&oNetwork);
        oManager.SetGame(pGame, String());
    }
    // One frame; answers the seconds it took.
    double Frame()
    {
        const auto start = Clock::now();
        oNetwork.Update();
        oManager.Update();
        Kernel::GetInstance()->Update();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    uint32 RemoteUser() const
    {
        for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
            if (const GamePlayer* user = pGame->GetPlayerAt(i); user && !user->IsLocal())
                return user->GetID();
        return 0;
    }

    NetworkManager oNetwork;
    GameManager oManager;
    Game* pGame = nullptr;
};

// The host: answers pings until its parent goes, and tells every few seconds the engine time of
// its frames that answered some.
int RunHost(uint32 port)
{
    Engine engine;
    engine.oNetwork.OnCreateServer(port);
    const pid_t parent = getppid();
    double busy = 0.0, slowest = 0.0;
    uint64 frames = 0, pings = 0;
    auto report = Clock::now() + std::chrono::seconds(3);
    while (getppid() == parent)
    {
        const uint64 before = gPings;
        const double seconds = engine.Frame();
        // A game's frame loop gives its core away between frames (at the present); one that never
        // does keeps the engine's own network thread waiting for that core.
        std::this_thread::yield();
        gReplyTo = engine.RemoteUser();
        if (gPings != before)
        {
            busy += seconds;
            slowest = seconds > slowest ? seconds : slowest;
            ++frames;
            pings += gPings - before;
        }
        if (Clock::now() > report && frames)
        {
            std::fprintf(stderr, "host: %llu frames answered %llu pings, %.3f ms engine time a frame, slowest %.3f ms\n",
                         static_cast<unsigned long long>(frames), static_cast<unsigned long long>(pings), busy * 1000.0 / double(frames),
                         slowest * 1000.0);
            busy = slowest = 0.0;
            frames = pings = 0;
            report = Clock::now() + std::chrono::seconds(3);
        }
    }
    return 0;
}

// Until the host takes connections, or for 20 s.
void WaitForListener(uint32 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int tries = 0; tries < 2000; ++tries)
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (up)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// This process's engine, joined to the host's session once for the whole run.
class Client
{
public:
    Client()
    {
        const uint32 port = uint32(Quorin::Testing::FreeLoopbackPort());
        const std::string text = std::to_string(port);
        setenv(kHostVariable, text.c_str(), 1);
        const char* argv[] = {"/proc/self/exe", nullptr};
        posix_spawn(&iHost, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(argv), environ);
        unsetenv(kHostVariable);
        WaitForListener(port);
        Kernel::NetworkInfos& infos = *Kernel::GetInstance()->GetNetworkInfos();
        const std::string name = "127.0.0.1:" + text;
        const uint32 key = Crc32::Compute(uint32(name.size()), name.data(), 0);
        infos.oServers.AddEmpty(key);
        infos.oServers.Get(key)->sName = name.c_str();
        infos.iCurrentServerID = key;
        infos.iCurrentServerState = 1;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (infos.iCurrentServerState != 2 && Clock::now() < deadline)
            oEngine.Frame();
        const uint32 session = Crc32::Compute(7, "Default", 0);
        infos.oServers.Get(key)->oSessions.AddEmpty(session);
        infos.oServers.Get(key)->oSessions.Get(session)->sName = "Default";
        infos.iCurrentSessionID = session;
        infos.iCurrentSessionState = 1;
        while ((infos.iCurrentSessionState != 2 || !oEngine.RemoteUser()) && Clock::now() < deadline)
            oEngine.Frame();
        iHostUser = oEngine.RemoteUser();
    }
    ~Client()
    {
        kill(iHost, SIGKILL);
        waitpid(iHost, nullptr, 0);
    }
    // Sends `count` pings in one frame and runs frames until every pong is back; engine seconds and frames.
    void Trade(uint32 count, double& engineSeconds, uint64& frames)
    {
        const uint64 expected = gPongs + count;
        for (uint32 i = 0; i < count; ++i)
            Send(oEngine.pGame, iHostUser, "onPing", float(i));
        while (gPongs < expected)
        {
            engineSeconds += oEngine.Frame();
            std::this_thread::yield();
            ++frames;
        }
    }
    bool IsReady() const { return iHostUser != 0; }

    Engine oEngine;
    pid_t iHost = -1;
    uint32 iHostUser = 0;
};

Client& TheClient()
{
    static Client client;
    return client;
}

// On a shared machine a few trips wait for a core for milliseconds and swamp the mean: the median
// trip is the figure to race.
class TripTimes
{
public:
    void Start() { oStart = Clock::now(); }
    void Stop() { aMicroseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - oStart).count()); }
    void Report(benchmark::State& state)
    {
        if (aMicroseconds.empty())
            return;
        std::nth_element(aMicroseconds.begin(), aMicroseconds.begin() + aMicroseconds.size() / 2, aMicroseconds.end());
        state.counters["median_us"] = aMicroseconds[aMicroseconds.size() / 2];
    }

private:
    Clock::time_point oStart;
    std::vector<double> aMicroseconds;
};

void Report(benchmark::State& state, double engineSeconds, uint64 frames, uint64 messages)
{
    state.counters["engine_ms_per_frame"] = frames ? engineSeconds * 1000.0 / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
    state.SetItemsProcessed(int64_t(messages));
}

void BM_KXBINRoundTrip(benchmark::State& state)
{
    Client& client = TheClient();
    if (!client.IsReady())
    {
        state.SkipWithError("the host never answered");
        return;
    }
    double engine = 0.0;
    uint64 frames = 0;
    TripTimes trips;
    for (auto _ : state)
    {
        trips.Start();
        client.Trade(1, engine, frames);
        trips.Stop();
    }
    Report(state, engine, frames, state.iterations());
    trips.Report(state);
}
BENCHMARK(BM_KXBINRoundTrip)->UseRealTime()->MinTime(2.0);

// Frames paced at 60 a second, each sending its share of 10,000 pings a second; the host answers
// each. Counts the pongs that came back and the engine time of this side's frames.
void BM_KXBINPacedMessages(benchmark::State& state)
{
    Client& client = TheClient();
    if (!client.IsReady())
    {
        state.SkipWithError("the host never answered");
        return;
    }
    const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
    double engine = 0.0, slowest = 0.0;
    uint64 frames = 0;
    const uint64 pongs = gPongs;
    auto next = Clock::now();
    for (auto _ : state)
    {
        for (uint32 i = 0; i < kPingsPerFrame; ++i)
            Send(client.oEngine.pGame, client.iHostUser, "onPing", float(i));
        const double seconds = client.oEngine.Frame();
        engine += seconds;
        slowest = seconds > slowest ? seconds : slowest;
        ++frames;
        next += period;
        std::this_thread::sleep_until(next);
    }
    Report(state, engine, frames, gPongs - pongs);
    state.counters["slowest_frame_ms"] = slowest * 1000.0;
    state.counters["pings_per_second"] = benchmark::Counter(double(frames) * kPingsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KXBINPacedMessages)->UseRealTime()->Iterations(600);

// The baseline: the same number of bytes echoed by a plain thread over a loopback TCP socket.
void BM_TCPEchoRoundTrip(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echo([listener] {
        const int peer = accept(listener, nullptr, nullptr);
        char bytes[kMessageBytes];
        for (ssize_t count; (count = recv(peer, bytes, sizeof bytes, MSG_WAITALL)) > 0;)
            send(peer, bytes, size_t(count), MSG_NOSIGNAL);
        close(peer);
    });
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char bytes[kMessageBytes] = {};
    TripTimes trips;
    for (auto _ : state)
    {
        trips.Start();
        send(s, bytes, sizeof bytes, MSG_NOSIGNAL);
        recv(s, bytes, sizeof bytes, MSG_WAITALL);
        trips.Stop();
    }
    trips.Report(state);
    close(s);
    echo.join();
    close(listener);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TCPEchoRoundTrip)->UseRealTime()->MinTime(2.0);
}

int main(int argc, char** argv)
{
    if (const char* port = std::getenv(kHostVariable))
        return RunHost(uint32(std::atoi(port)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
