#pragma once

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/BuiltPaths.h"

#include <memory>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The client's HTTP client and a cache in `folder` attached to `kernel`, and the network tests'
// Python peer serving on 127.0.0.1: the server's base address, empty when it did not start.
inline std::string ServeCache(ClientCore::NetworkManager& network, ClientCore::CacheManager*& cache, Kernel* kernel, const std::string& folder,
                              std::unique_ptr<Quorin::Testing::PeerProcess>& server)
{
    network.Initialize(nullptr, nullptr);
    network.SetTimeout(5);
    cache = QUORIN_NEW(ClientCore::CacheManager, kMemoryTagCache);
    cache->SetCacheFolder(String(folder.c_str()));
    cache->Attach(&network, kernel);
    cache->SetCurrentGame(String("http://example.test/Game.kpk"));
    server = std::make_unique<Quorin::Testing::PeerProcess>(
        std::vector<std::string>{"python3", Quorin::Testing::BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ");
    return server->IsReady() ? "http://127.0.0.1:" + server->ReadyText() : std::string();
}
}
