#pragma once

#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/ScriptedTransfers.h"
#include "Tests/Support/TempFolder.h"

#include <string>

namespace Quorin::ClientCore::Testing
{
// A started game whose manager keeps its saves in a fresh folder, with a network manager for the
// server table and scripted transfers for the servers' side.
class GameManagerTest : public EngineCore::Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pGame = NewGame();
        ASSERT_NE(pGame, nullptr);
        // After the game is read: its file is served by a name without this folder.
        pKernel->SetRootPath(oFolder.Path().c_str());
        oNetwork.Initialize(pKernel, &oManager);
        oManager.SetNetworkManager(&oNetwork);
        oManager.SetTransfers(&oTransfers);
        oManager.SetGame(pGame, "");
        pUser = pGame->GetPlayer(pGame->GetMainUserID());
        ASSERT_NE(pUser, nullptr);
    }
    void TearDown() override
    {
        oManager.SetGame(nullptr, "");
        GameTest::TearDown();
    }

    // Another game, read as the first one was, before the saves moved into this folder.
    EngineCore::Game* NewOtherGame(const char* name)
    {
        const EngineCore::String root(pKernel->GetRootPath());
        pKernel->SetRootPath(EngineCore::String());
        EngineCore::Game* game = NewGame(name);
        pKernel->SetRootPath(root);
        return game;
    }
    // A file of the game's own saves folder, relative to the data folder, and its full path.
    std::string SaveName(const std::string& name) const { return "Saves/" + std::string(oManager.GetGameIdentifierText().GetBuffer()) + "/" + name; }
    std::string SavePath(const std::string& name) const { return oFolder / SaveName(name); }

    Quorin::Testing::TempFolder oFolder;
    Quorin::Testing::ScriptedTransfers oTransfers;
    NetworkManager oNetwork;
    GameManager oManager;
    EngineCore::Game* pGame = nullptr;
    EngineCore::GamePlayer* pUser = nullptr;
};
}
