#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Game;
}

namespace Quorin::ClientCore
{
class ClientOptions;

// The "QelOption." variables of the main user through which an options or about screen game shows
// the system and the client options, and through which it asks to empty the cache or to keep the
// edited options.
class ClientOptionVariables
{
public:
    // The client's run modes that show such a game.
    static constexpr int32 kRunModeOptions = 2;
    static constexpr int32 kRunModeAbout = 3;

    // Writes every option variable on the game's main user; the option values only with options.
    // False, writing nothing, when the game has no main user.
    static bool Write(EngineCore::Game& game, const ClientOptions* options, int32 runMode);
    // One frame's look at the two message variables, each set back to false once served: the edited
    // options are taken and saved into the configuration file. True when the game asks to empty the
    // download cache now.
    static bool Watch(EngineCore::Game& game, ClientOptions& options);
};
}
