// A 50 MB download over loopback through the engine's HTTP client (worker thread, per-frame
// delivery to a caller that takes every byte) against curl fetching the same file from the same
// server in the same run. Both fetch from Python's http.server, so the server's cost is in both.
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace Quorin;
using namespace Quorin::ClientCore;

constexpr size_t kFileSize = 50u << 20;

// The file and its server, made once for the whole run.
class Server
{
public:
    Server()
    {
        char pattern[] = "/tmp/quorin-bench-XXXXXX";
        sFolder = mkdtemp(pattern);
        std::string bytes(kFileSize, '\0');
        for (size_t i = 0; i < kFileSize; ++i)
            bytes[i] = char(i * 131 >> 3);
        std::ofstream(sFolder + "/big.bin", std::ios::binary) << bytes;
        const std::string log = sFolder + "/server.txt";
        const std::string command = "exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory '" + sFolder + "' > '" + log + "' 2>&1";
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        posix_spawnp(&iProcess, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        for (int tries = 0; tries < 200 && iPort == 0; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream text(log);
            std::string word;
            while (text >> word)
                if (word == "port" && text >> iPort)
                    break;
        }
    }
    ~Server()
    {
        kill(iProcess, SIGTERM);
        waitpid(iProcess, nullptr, 0);
        std::filesystem::remove_all(sFolder);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(iPort) + "/big.bin"; }
    bool IsReady() const { return iPort != 0; }

private:
    std::string sFolder;
    pid_t iProcess = -1;
    int iPort = 0;
};

double CurlDownload(const std::string& url);

// The server's first answers pay for its lazy start (imports, the file into the page cache): one
// download, before anything is measured, takes that from whichever benchmark runs first.
Server& TheServer()
{
    static Server server;
    static const bool warm = server.IsReady() && CurlDownload(server.URL()) >= 0.0;
    (void)warm;
    return server;
}

struct Count
{
    size_t iBytes = 0;
    bool bDone = false;
    bool bFailed = false;
};

int32 OnData(const uint8*, int32 size, uint32, bool finished, const EngineCore::String&, void* user, void*)
{
    Count& count = *static_cast<Count*>(user);
    if (size == -2)
    {
        count.bFailed = count.bDone = true;
        return -2;
    }
    if (size > 0)
        count.iBytes += size_t(size);
    if (finished)
    {
        count.bDone = true;
        return 0;
    }
    return size > 0 ? size : -1;
}

// One download through the engine, with frames of `frameMilliseconds` (0: back to back, as a game
// without vertical sync runs them); false when it failed.
bool EngineDownload(NetworkManager& network, int frameMilliseconds)
{
    Count count;
    CacheTransfers::Callbacks callbacks;
    callbacks.pfnData = OnData;
    callbacks.pDataUser1 = &count;
    network.CreateGetRequest(TheServer().URL().c_str(), EngineCore::String(), callbacks);
    while (!count.bDone)
    {
        network.Update();
        if (frameMilliseconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(frameMilliseconds));
    }
    return !count.bFailed && count.iBytes == kFileSize;
}

// One download by curl; curl's own transfer time in seconds (its start-up left out), or a negative
// value when it failed.
double CurlDownload(const std::string& url)
{
    const char* argv[] = {"curl", "-s", "-o", "/dev/null", "--http1.0", "-w", "%{time_total}", url.c_str(), nullptr};
    int output[2];
    if (pipe(output) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t process = -1;
    const bool spawned = posix_spawnp(&process, "curl", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char bytes[64];
    for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;)
        text.append(bytes, size_t(got));
    close(output[0]);
    int status = 1;
    if (!spawned || waitpid(process, &status, 0) < 0 || status != 0)
        return -1.0;
    return std::strtod(text.c_str(), nullptr);
}

bool HasServer(benchmark::State& state)
{
    if (!TheServer().IsReady())
        state.SkipWithError("no HTTP server");
    return TheServer().IsReady();
}

// An engine download's wall time in seconds; the frame length in milliseconds is the argument.
double TimedEngineDownload(benchmark::State& state, NetworkManager& network)
{
    const auto start = std::chrono::steady_clock::now();
    if (!EngineDownload(network, int(state.range(0))))
        state.SkipWithError("the download failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimedCurlDownload(benchmark::State& state)
{
    const double took = CurlDownload(TheServer().URL());
    if (took < 0.0)
        state.SkipWithError("curl failed");
    return took;
}
}

static void BM_EngineDownload(benchmark::State& state)
{
    if (!HasServer(state))
        return;
    NetworkManager network;
    network.Initialize(nullptr, nullptr);
    for (auto _ : state)
        TimedEngineDownload(state, network);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_EngineDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The wall time of the whole curl process; "transfer_ms" is curl's own measure, without its start-up.
static void BM_CurlDownload(benchmark::State& state)
{
    if (!HasServer(state))
        return;
    double transfer = 0.0;
    for (auto _ : state)
        transfer += TimedCurlDownload(state);
    state.counters["transfer_ms"] = transfer * 1000.0 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Each iteration downloads with curl, then with the engine: on a busy machine both see the same
// load. "ratio" is the engine's time over curl's own transfer time ("curl_ms", its start-up left
// out): the figure to read. The time shown is the engine's.
static void BM_EngineOverCurl(benchmark::State& state)
{
    if (!HasServer(state))
        return;
    NetworkManager network;
    network.Initialize(nullptr, nullptr);
    double engine = 0.0;
    double curl = 0.0;
    for (auto _ : state)
    {
        curl += TimedCurlDownload(state);
        const double took = TimedEngineDownload(state, network);
        engine += took;
        state.SetIterationTime(took);
    }
    state.counters["curl_ms"] = curl * 1000.0 / double(state.iterations());
    state.counters["ratio"] = curl > 0.0 ? engine / curl : 0.0;
}
BENCHMARK(BM_EngineOverCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(16);
