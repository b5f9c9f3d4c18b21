#pragma once

#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/ScriptedTransfers.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace Quorin::Testing
{
// A running kernel (its file manager serves and writes the files), a cache manager attached to it and
// to a scripted transfer source, and a game whose data folder is a fresh temporary folder.
class CacheTest : public ::testing::Test
{
protected:
    static constexpr const char* kGameURL = "http://example.test/Game.kpk";

    void SetUp() override
    {
        ASSERT_TRUE(pKernel->Init(1));
        pKernel->SetRootPath(Text(oFolder.Path()));
        pManager = QUORIN_NEW(ClientCore::CacheManager, EngineCore::kMemoryTagCache);
        pManager->SetCacheFolder(Text(oFolder / "Cache"));
        pManager->Attach(&oTransfers, pKernel);
        pManager->SetCurrentGame(EngineCore::String(kGameURL));
    }
    void TearDown() override
    {
        oTransfers.Reset(false);
        EngineCore::Memory::Delete(pManager, EngineCore::kMemoryTagCache);
        pKernel->SetRootPath(EngineCore::String());
        pKernel->Shutdown();
    }

    static EngineCore::String Text(const std::string& text) { return EngineCore::String(text.c_str()); }
    EngineCore::FileManager& Files() { return *pKernel->GetFileManager(); }

    // Steps the main thread until `done`; false after a generous timeout.
    bool MainThreadUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Files().Update();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool WaitForProgress(const char* key, float want)
    {
        return MainThreadUntil([&] { return pManager->GetProgress(EngineCore::String(key), true) == want; });
    }
    // The file as the engine's file layer reads it, or "<missing>".
    static std::string ReadThroughFile(const std::string& path)
    {
        EngineCore::File file;
        if (!file.OpenForLoad(path.c_str()))
            return "<missing>";
        std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
        file.Close();
        return bytes;
    }
    std::string LocalPath(const char* key) { return pManager->GetLocalPath(EngineCore::String(key)).GetBuffer(); }

    EngineCore::Kernel* const pKernel = EngineCore::Kernel::GetInstance();
    TempFolder oFolder;
    ScriptedTransfers oTransfers;
    ClientCore::CacheManager* pManager = nullptr;
};

inline std::string OkHeader(const std::string& etag, size_t length)
{
    return "HTTP/1.0 200 OK\r\nEtag: " + etag + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}
}
