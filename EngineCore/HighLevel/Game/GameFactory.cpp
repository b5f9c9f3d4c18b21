/*
 * Hands out loaded games by name, so a second request for a listed name shares the same game
 * instead of loading it again. GetGame lists a game once its load has succeeded, RemoveGame takes
 * it off without releasing it, and the destructor drains what is left. A table of plug-in records,
 * keyed by identifier, sits beside the list, and its libraries are closed after the games are
 * released.
 */
#include "EngineCore/HighLevel/Game/GameFactory.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
GameFactory::~GameFactory()
{
    Dump();
    // Each game leaves the list before its release: one that someone else still holds survives the
    // release, and would otherwise stay first in the list for ever.
    while (aGames.GetCount())
    {
        Game* game = aGames[0];
        aGames.RemoveAt(0);
        // The count is read before the release, which may destroy the game; with 3 references, the
        // warning reports the 2 that remain.
        if (game->GetReferenceCount() > 1)
            Log::WarningF(LogCategory::kNone, "Game '%s' is still referenced (%d) : it leaves the game factory", game->GetName().GetBuffer(),
                          int(game->GetReferenceCount() - 1));
        game->Release();
    }
    for (uint32 i = 0; i < oPersistentPlugins.GetCount(); ++i)
        oPersistentPlugins.GetAt(i).oLibrary.Close();
    oPersistentPlugins.RemoveAll();
    sFolder.Empty();
    aGames.RemoveAll(true);
}

Game* GameFactory::GetGame(const String& name)
{
    for (Game* game : aGames)
        if (game->GetName() == name)
        {
            game->AddRef();
            return game;
        }
    Game* game = new (QUORIN_HERE) Game();
    if (!game)
        return nullptr;
    // The name is set before the load because the file reader builds its path from it and refuses
    // an empty one.
    game->SetName(name);
    if (!game->Load())
    {
        game->Release();
        return nullptr;
    }
    aGames.Add(game);
    return game;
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
    // The count is read afresh on each pass, so a game may join the list midway.
    for (uint32 i = 0; i < aGames.GetCount(); ++i)
        aGames[i]->ApplicationWillQuit();
}

void GameFactory::RegisterPersistentPlugin(const String& identifier, const PluginInfo& info)
{
    // A failed insertion also leaves here, so Get below finds the entry just made.
    if (oPersistentPlugins.Contains(identifier) || !oPersistentPlugins.AddEmpty(identifier))
        return;
    PluginInfo& record = *oPersistentPlugins.Get(identifier);
    record.bPersistent = info.bPersistent;
    record.sName = info.sName;
    record.pPlugin = info.pPlugin;
    record.oLibrary = info.oLibrary;
}

void GameFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(LogCategory::kNone, kRule, "Dumping Game Factory :");
    Log::MessageF(LogCategory::kNone, "Games (%d) :", int(aGames.GetCount()));
    for (const Game* game : aGames)
        Log::MessageF(LogCategory::kNone, "    -> '%s' (%d)", game->GetName().IsEmpty() ? "Unknown" : game->GetName().GetBuffer(),
                      int(game->GetReferenceCount()));
    Log::Message(LogCategory::kNone, kRule);
}
}
