#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Game;

// The kernel's registry of loaded games, in load order. The list holds one reference on each game.
class GameFactory
{
public:
    GameFactory() : sFolder("Games/") {}
    // Dumps the list, then releases every game.
    ~GameFactory();
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    uint32 GetGameCount() const { return aGames.GetCount(); }
    Game* GetGameAt(uint32 index) const { return index < aGames.GetCount() ? aGames[index] : nullptr; }
    // False when the game is not listed; the others keep their order.
    bool RemoveGame(Game* game);
    // Every listed game, including those listed while the notice goes round.
    void ApplicationWillQuit();

    const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    Array<Game*> aGames;
    String sFolder;
};
}
