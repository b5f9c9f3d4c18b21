#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Game;
class String;

// A game's screenshots: what the main render target shows, encoded by the name's extension and
// handed to the download cache (a loaded texture of that name reloads) or to the host through the
// game's save-viewport callback. Main thread only.
class GameViewportCapture
{
public:
    // False without a main user or a save-viewport callback, when the target cannot be read back,
    // for a format other than BMP, TGA and JPEG, and when the cache or the host refuses the file.
    // A script's capture keeps the target's alpha; an `opaque` one (the host's picture of the screen)
    // drops it, as the screen shows the colours whatever alpha the drawing left.
    static bool Save(Game& game, const String& name, bool toCache, uint32 width, uint32 height, bool opaque = false);
};
}
