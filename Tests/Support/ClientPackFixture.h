#pragma once

#include "ClientCore/Engine/QelClient.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Game/GameDescription.h"
#include "Tools/Game/GameFileWriter.h"
#include "Tools/Pack/PakWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
using Entries = std::vector<std::pair<std::string, std::string>>;

// Packs and game files written into a fresh folder by the project's writers, with the kernel shut
// down before and after every test and the log recorded. The graphics device, once a test hands it
// `oGLHost`, draws into a recording driver.
class ClientPackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pKernel->IsInitialized());
        oSavedHooks = pKernel->GetHooks();
        sSavedRoot = pKernel->GetRootPath();
        EngineCore::Testing::RecordingGL::Reset();
        // The player's settings stay in the test's folder, apart from its data.
        EngineCore::System::SetSettingsFolder(EngineCore::String(SettingsFolder().c_str()));
    }

    std::string SettingsFolder() const { return oFolder / "settings/"; }

    void TearDown() override
    {
        QelClient_Shutdown();
        pKernel->Shutdown();
        pKernel->SetHooks(oSavedHooks);
        pKernel->SetRootPath(sSavedRoot);
        pKernel->GetHost().SetPackLaunchCallback(nullptr, nullptr);
        EngineCore::File::SetOpenFileCallback(nullptr, nullptr);
        EngineCore::System::SetScreenSize(0, 0);
        EngineCore::System::SetSettingsFolder(EngineCore::String());
    }

    // A game file whose game carries `identifier`.
    static std::string GameFile(uint32 identifier)
    {
        Tools::GameDescription game;
        game.iGameIdentifier = identifier;
        EngineCore::Buffer bytes;
        EXPECT_TRUE(Tools::GameFileWriter::WriteToBuffer(game, bytes));
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
    }

    // Writes a pack of `entries` under the folder; its path.
    std::string WritePack(const std::string& name, const Entries& entries) const
    {
        Tools::PakWriter writer{Tools::PakWriter::Options()};
        for (const auto& [path, bytes] : entries)
            EXPECT_TRUE(writer.AddEntry(path.c_str(), bytes.data(), uint32(bytes.size())));
        const std::string path = oFolder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    // A pack holding the game "Games/<game>.gam".
    std::string WriteGamePack(const std::string& name, const std::string& game, uint32 identifier) const
    {
        return WritePack(name, {{"Games/" + game + ".gam", GameFile(identifier)}});
    }

    // The main user's environment variable as text ("" when unset).
    static std::string Variable(const EngineCore::Game* game, const char* name)
    {
        EngineCore::GamePlayer* user = game ? game->GetPlayer(game->GetMainUserID()) : nullptr;
        const EngineCore::AIVariable* value = user ? user->GetEnvironmentVariable(name) : nullptr;
        if (!value || value->GetType() == EngineCore::AIVariable::kTypeNil)
            return "";
        if (value->GetType() == EngineCore::AIVariable::kTypeString)
            return value->GetStringValue().GetBuffer();
        return std::to_string(int(value->GetNumberValue()));
    }

    static bool Logged(const std::string& prefix) { return EngineCore::Testing::LogRecorder::CountBeginningWith(prefix) > 0; }

    EngineCore::Kernel* const pKernel = EngineCore::Kernel::GetInstance();
    EngineCore::KernelHooks oSavedHooks;
    EngineCore::String sSavedRoot;
    TempFolder oFolder;
    EngineCore::Testing::LogRecorder oLog;
    EngineCore::Testing::RecordingGLHost oGLHost;
};
}
