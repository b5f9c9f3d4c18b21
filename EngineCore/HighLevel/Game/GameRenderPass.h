#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Game;
class GamePlayer;
class Renderer;
class Scene;

// The kernel render pass's drawing of the current game: its users' views in render-list order, or
// its overlay movie. The kernel calls it between `GFXDevice::BeginFrame` and `EndFrame`.
class GameRenderPass
{
public:
    // False when a draw failed: the rest of the frame is not drawn and the kernel falls back to safe
    // settings.
    static bool Render(Renderer* renderer, Game* game, bool presentFirst);
    // The main render target's rectangle for a user's viewport under the viewport rotation option
    // (0 to 3); other rotations leave the rectangle as it is.
    static void RotateViewport(const float viewport[4], uint32 rotation, float rotated[4]);

private:
    static bool DrawUsers(Renderer* renderer, Game* game);
    // The scene's viewing cameras: the drawn user's first, then those of the game's other local users
    // in the scene with rendering on.
    static void CollectViewingCameras(Game* game, GamePlayer* drawn, Scene* scene);
    // False only for a draw that failed; a view with no pixels to draw into is not one.
    static bool Draw(Renderer* renderer, Game* game, Scene* scene, bool clear);
    static bool DrawView(Renderer* renderer, Game* game, Scene* scene, bool clear);
};
}
