#pragma once

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/DataPackageTestSupport.h"
#include "Tests/Support/ServedCache.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/BuiltPaths.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A package's transfers through the client's cache and HTTP client to a real server on 127.0.0.1 (the
// network tests' Python peer), its address in the Lua global "base"; scripts poll frame after frame as
// games do.
class ServedCacheTest : public DataPackageTest
{
protected:
    using DataPackageTest::DataPackageTest;

    void SetUp() override
    {
        DataPackageTest::SetUp();
        const std::string base = ServeCache(oNetwork, pCache, pKernel, oFolder.Path() + "/Cache", pServer);
        ASSERT_FALSE(base.empty());
        Do("base = '" + base + "'");
    }
    // The cache goes before the package's values that it may still name.
    void TearDown() override
    {
        Memory::Delete(pCache, kMemoryTagCache);
        pCache = nullptr;
        DataPackageTest::TearDown();
    }

    // Runs frames, each ending with the script's poll, until it gives something other than a
    // fraction of a running transfer. A transfer that never ends fails at a generous deadline.
    std::string PollUntilSettled(const std::string& poll)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> status;
        do
        {
            oNetwork.Update();
            pKernel->GetFileManager()->Update();
            status = RunLua(poll);
            if (status.size() != 1)
                return "?";
            const float value = std::stof(status[0]);
            if (value < 0.0f || value >= 1.0f)
                return status[0];
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return "unsettled " + status[0];
    }

    Quorin::Testing::TempFolder oFolder;
    ClientCore::NetworkManager oNetwork;
    ClientCore::CacheManager* pCache = nullptr;
    std::unique_ptr<Quorin::Testing::PeerProcess> pServer;
};
}
