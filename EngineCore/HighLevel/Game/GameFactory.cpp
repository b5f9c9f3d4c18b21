#include "EngineCore/HighLevel/Game/GameFactory.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
GameFactory::~GameFactory()
{
    Dump();
    while (aGames.GetCount())
    {
        Game* game = aGames[0];
        game->Release();
        // A game that someone else still holds did not leave the list with the release: drop it here,
        // or this loop would never end.
        if (aGames.GetCount() && aGames[0] == game)
            aGames.RemoveAt(0);
    }
}

bool GameFactory::RemoveGame(Game* game)
{
    const uint32 index = aGames.Find(game);
    if (index == kNotFound)
        return false;
    aGames.RemoveAt(index);
    return true;
}

void GameFactory::ApplicationWillQuit()
{
    for (uint32 i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->ApplicationWillQuit();
}

void GameFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(0, kRule, "Dumping Game Factory :");
    Log::MessageF(0, "Games (%d) :", int(aGames.GetCount()));
    for (const Game* game : aGames)
        Log::MessageF(0, "    -> '%s' (%d)", game->GetName().IsEmpty() ? "Unknown" : game->GetName().GetBuffer(),
                      int(game->GetReferenceCount()));
    Log::Message(0, kRule);
}
}
