#pragma once

#include "EngineCore/HighLevel/Game/DynamicLibrary.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace QelX
{
class Plugin;
}

namespace Quorin::EngineCore
{
class Game;

// The kernel's registry of loaded games, in load order, and of the native plug-ins that outlive the
// game that registered them. A game stays listed until it is destroyed; at shutdown the factory
// gives back one reference of each game still listed, the one its loader was handed.
class GameFactory
{
public:
    // One registered native plug-in.
    struct PluginInfo
    {
        DynamicLibrary oLibrary;
        // Not owned.
        QelX::Plugin* pPlugin = nullptr;
        // Its answer when it was set up.
        uint32 iVersion = 0;
        String sName;
        bool bPersistent = false;
    };

    GameFactory() : sFolder("Games/") {}
    // Dumps the list, releases every game, then closes the persistent plug-ins' libraries.
    ~GameFactory();
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    // The listed game of that name (same bytes) with one more reference, or a newly loaded one with
    // its first reference; null when it does not load.
    [[nodiscard]] Game* GetGame(const String& name);
    [[nodiscard]] uint32 GetGameCount() const { return aGames.GetCount(); }
    [[nodiscard]] Game* GetGameAt(uint32 index) const { return index < aGames.GetCount() ? aGames[index] : nullptr; }
    // False when the game is not listed; the others keep their order.
    bool RemoveGame(Game* game);
    // Every listed game, including those listed while the notice goes round.
    void ApplicationWillQuit();

    // The first record of an identifier stays.
    void RegisterPersistentPlugin(const String& identifier, const PluginInfo& info);
    [[nodiscard]] const PluginInfo* GetPersistentPlugin(const String& identifier) const { return oPersistentPlugins.Get(identifier); }

    [[nodiscard]] const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    Array<Game*> aGames;
    String sFolder;
    StringHashTable<PluginInfo, kMemoryTagMisc> oPersistentPlugins;
};
}
