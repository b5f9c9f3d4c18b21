#pragma once

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/ScriptedGameTest.h"
#include "Tests/Support/ServedCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quorin::EngineCore::Testing
{
// Games whose transfers go through the client's cache and HTTP client to a real server on 127.0.0.1
// (the network tests' Python peer, at `sBase`), played as the player does: the network, the files,
// then the game's frame.
class ServedGameTest : public ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        sBase = ServeCache(oNetwork, pCache, pKernel, oRoot.Path() + "/Cache", pServer);
        ASSERT_FALSE(sBase.empty());
    }
    void TearDown() override
    {
        Memory::Delete(pCache, kMemoryTagCache);
        pCache = nullptr;
        ScriptedGameTest::TearDown();
    }

    // The game `model` (its user's model of that name, its handler `handler`) started and run for its
    // first frame, its scripts then given `room` bytes past what they hold; null, with a failure,
    // when it cannot be had. It runs on the real clock: the transfers' timeouts read it too, and the
    // server answers in real time.
    Game* StartWithRoom(const std::string& model, const std::string& handler, const char* scene, const char* variables, uint64 room)
    {
        AddGame(model.c_str(), model.c_str(), handler.c_str(), scene, variables);
        Game* game = Load(model.c_str());
        if (!game || !game->GetAIRuntime())
        {
            ADD_FAILURE() << "no game";
            return nullptr;
        }
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        EXPECT_TRUE(game->Start());
        EXPECT_TRUE(game->Update());
        budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + room);
        return game;
    }

    // One pass of the player's loop; the network and the files alone without a game.
    void Pass(Game* game)
    {
        oNetwork.Update();
        pKernel->GetFileManager()->Update();
        if (game)
        {
            EXPECT_TRUE(game->Update());
        }
    }

    ClientCore::NetworkManager oNetwork;
    ClientCore::CacheManager* pCache = nullptr;
    std::unique_ptr<Quorin::Testing::PeerProcess> pServer;
    std::string sBase;
};
}
