// A 50 MB download over loopback through the engine's HTTP client (worker thread, per-frame
// delivery to a caller that takes every byte) against curl fetching the same file from the same
// server in the same run. Both serve from Python's http.server, so the server's cost is in both.
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/String.h"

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

Server& TheServer()
{
    static Server server;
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
}

static void BM_EngineDownload(benchmark::State& state)
{
    if (!TheServer().IsReady())
    {
        state.SkipWithError("no HTTP server");
        return;
    }
    NetworkManager network;
    network.Initialize(nullptr, nullptr);
    for (auto _ : state)
    {
        Count count;
        CacheTransfers::Callbacks callbacks;
        callbacks.pfnData = OnData;
        callbacks.pDataUser1 = &count;
        network.CreateGetRequest(TheServer().URL().c_str(), EngineCore::String(), callbacks);
        // The main thread's frames: as fast as a game without vertical sync runs them.
        while (!count.bDone)
            network.Update();
        if (count.bFailed || count.iBytes != kFileSize)
            state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_EngineDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

static void BM_CurlDownload(benchmark::State& state)
{
    if (!TheServer().IsReady())
    {
        state.SkipWithError("no HTTP server");
        return;
    }
    const std::string url = TheServer().URL();
    for (auto _ : state)
    {
        const char* argv[] = {"curl", "-s", "-o", "/dev/null", "--http1.0", url.c_str(), nullptr};
        pid_t process = -1;
        int status = 1;
        if (posix_spawnp(&process, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 || waitpid(process, &status, 0) < 0 ||
            status != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
