#pragma once

#include "EngineCore/HighLevel/XML/XMLObject.h"

namespace Quorin::EngineCore
{
class Game;
class String;
}

namespace Quorin::ClientCore
{
class NetworkManager;

// The client's link to the running game: starts it for the client engine, unmounts the packs when
// it goes, and applies the environment documents that the engine hands it. Main thread only.
class GameManager
{
public:
    GameManager() = default;
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    void SetNetworkManager(NetworkManager* networkManager) { pNetworkManager = networkManager; }
    // Starts the game; null forgets the current one.
    void SetGame(EngineCore::Game* game, const EngineCore::String& packURL);
    EngineCore::Game* GetGame() const { return pGame; }
    // Before the game is unloaded: the network forgets it and every mounted pack goes.
    void Reset(bool notifyNetwork);
    // Reads a local environment document ("file:/") into the document. False, with a log line, when
    // nothing will arrive: an empty URL, a file that cannot be read or parsed, or a remote URL while
    // there is no network to fetch it.
    bool LoadEnvironment(const EngineCore::String& url);
    // Once a frame: applies the document's first "VE" element to the game's users, then clears it.
    void Update();
    EngineCore::XMLObject& GetXMLDocument() { return oDocument; }

private:
    EngineCore::XMLObject oDocument;
    NetworkManager* pNetworkManager = nullptr;
    EngineCore::Game* pGame = nullptr;
};
}
