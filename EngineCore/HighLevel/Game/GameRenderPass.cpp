/*
 * Draws one frame of a game to the main render target and presents it. While no overlay movie
 * plays, each user in the render list goes through the same steps: filters, viewport, camera, HUD
 * tree, then the draw itself, plain or stereoscopic. These steps write to state that the users
 * share, namely the target's viewport and the scene's active and viewing cameras, so they are
 * repeated right before every draw. A failed draw ends the loop and is passed up as false.
 */
#include "EngineCore/HighLevel/Game/GameRenderPass.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"

#include <bit>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kSmallestViewportSide = 0.000001f;

// Null when the user has neither camera.
Object* ViewingCamera(const GamePlayer* user) { return user->GetActiveCamera() ? user->GetActiveCamera() : user->GetDefaultCamera(); }

// Options are stored as 32-bit words, so a float is read back from its bits, not converted. The
// options read must have consecutive numbers starting at `first`.
void ReadFloatOptions(const Game* game, uint32 first, uint32 count, float* values)
{
    for (uint32 i = 0; i < count; ++i)
        values[i] = std::bit_cast<float>(game->GetOption(first + i));
}
}

bool GameRenderPass::Render(Renderer* renderer, Game* game, bool presentFirst)
{
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel->GetGFXDevice();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    // Presenting first shows what was drawn before this call; otherwise the present at the end
    // shows this frame.
    if (presentFirst)
        device->Present();
    // During an overlay movie no user's view is drawn: the movie object is shown if there is one,
    // else the platform's texture, else nothing.
    if (!game->IsOverlayMoviePlaying())
    {
        // With this option off nothing is drawn and plug-ins get neither event, but the frame is
        // still presented.
        if (game->GetOption(kOptionRenderingEnabled))
        {
            game->SendNativePluginEvent(Game::kEventRenderBegins);
            // A copy of the values, since each user's view replaces the target's viewport.
            float savedViewport[4];
            for (uint32 i = 0; i < 4; ++i)
                savedViewport[i] = target->GetViewport()[i];
            if (!DrawUsers(renderer, game))
                return false;
            if (game->GetOption(kOptionUseAntialiasingFilter))
                target->ApplyAntialiasingFilter();
            target->AdvanceRetainedBacking();
            target->SetViewport(savedViewport);
            game->SendNativePluginEvent(Game::kEventRenderEnds);
        }
    }
    else if (MOVMovie* movie = game->GetOverlayMovie())
        renderer->RenderFullScreenMovie(movie);
    else if (MOVMovieManager* movies = kernel->GetMOVMovieManager(); movies && movies->GetPlatformOverlayTexture())
        renderer->RenderFullScreenTexture(movies->GetPlatformOverlayTexture());
    if (!presentFirst)
        device->Present();
    return true;
}

bool GameRenderPass::DrawUsers(Renderer* renderer, Game* game)
{
    // Without users, one view with no scene is still drawn, with clearing on.
    if (!game->GetPlayerCount())
        return Draw(renderer, game, nullptr, true);
    Kernel* kernel = Kernel::GetInstance();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    const HostCallback<KernelHost::UserRenderFilterCallback>& filter = kernel->GetHost().GetUserRenderFilterCallback();
    const Array<GamePlayer*, kMemoryTagMisc>& users = game->GetRenderPlayers();
    for (uint32 i = 0; i < users.GetCount(); ++i)
    {
        GamePlayer* user = users[i];
        if (!user->IsRenderingEnabled())
            continue;
        // The host's filter, when set, decides by display index; without one only users of display
        // 0 are drawn.
        if (filter.pfnFunction ? !filter.pfnFunction(user->GetDisplayIndex(), filter.pUserData) : user->GetDisplayIndex() != 0)
            continue;
        renderer->SetFrameFlag(game->GetOption(kOptionFrameFlag) != 0);
        const float* viewport = user->GetViewport();
        if (viewport[2] < kSmallestViewportSide || viewport[3] < kSmallestViewportSide)
            continue;
        // Preset with the target's current rectangle, which `RotateViewport` keeps for a rotation
        // above 3.
        float rotated[4];
        for (uint32 k = 0; k < 4; ++k)
            rotated[k] = target->GetViewport()[k];
        RotateViewport(viewport, game->GetOption(kOptionViewportRotation), rotated);
        target->SetViewport(rotated);
        user->ApplyCameraToScene();
        if (HUDTree* tree = user->GetHUDTree())
        {
            // The HUD tree gets the user's own viewport, not the rotated one.
            tree->SetViewport(viewport);
            renderer->GetHUDManager().AddHUDTree(tree);
        }
        Scene* scene = user->GetScene();
        if (scene)
        {
            // Users can share a scene, so without this a view could be drawn through the previous
            // user's camera.
            scene->SetActiveCamera(ViewingCamera(user));
            CollectViewingCameras(game, user, scene);
        }
        if (!Draw(renderer, game, scene, user->GetClearMode() == 0))
            return false;
    }
    return true;
}

void GameRenderPass::CollectViewingCameras(Game* game, GamePlayer* drawn, Scene* scene)
{
    Array<Object*>& cameras = scene->GetViewingCameras();
    cameras.RemoveAll(false);
    if (Object* camera = ViewingCamera(drawn))
        cameras.Add(camera);
    // Display index and viewport size are not checked here, so a user whose own view is skipped
    // can still count.
    for (GamePlayer* other : game->GetLocalPlayers())
        if (other != drawn && other->GetScene() == scene && other->IsRenderingEnabled())
            if (Object* camera = ViewingCamera(other))
                cameras.Add(camera);
}

bool GameRenderPass::Draw(Renderer* renderer, Game* game, Scene* scene, bool clear)
{
    if (DrawView(renderer, game, scene, clear))
        return true;
    // The renderer also gives up when it has nothing to draw into: no fault of the driver's.
    Kernel* kernel = Kernel::GetInstance();
    // Checked only after a failure: with a target 0 pixels wide, for example, the result is true
    // and the next user is still drawn.
    const GFXRenderTarget* target = kernel->GetGFXDevice()->GetCurrentRenderTarget();
    return kernel->IsShutdownRequested() || !target || !target->GetSurfaceWidth() || !target->GetSurfaceHeight();
}

bool GameRenderPass::DrawView(Renderer* renderer, Game* game, Scene* scene, bool clear)
{
    const uint8 mode = uint8(game->GetOption(kOptionStereoscopic3DMode));
    if (mode == 0)
        return renderer->Render(scene, clear);
    RendererStereoscopicSettings settings = {.iMode = mode,
                                             .fSeparation = std::bit_cast<float>(game->GetOption(kOptionStereoscopic3DSeparation)),
                                             .fConvergence = std::bit_cast<float>(game->GetOption(kOptionStereoscopic3DConvergence))};
    ReadFloatOptions(game, kOptionStereoscopic3DDistortionCoefficient0, 4, settings.aCoefficients);
    ReadFloatOptions(game, kOptionStereoscopic3DDistortionScaleX, 2, settings.aScale);
    ReadFloatOptions(game, kOptionStereoscopic3DDistortionCenterOffsetX, 2, settings.aCentreOffset);
    return renderer->RenderStereoscopic(scene, settings, clear);
}

// For the left half {0, 0, 0.5, 1}, rotation 1 gives {0, 0, 1, 0.5}, rotation 2 {0.5, 0, 0.5, 1}
// and rotation 3 {0, 0.5, 1, 0.5}. Odd rotations swap width and height.
void GameRenderPass::RotateViewport(const float viewport[4], uint32 rotation, float rotated[4])
{
    // All inputs are read before anything is written, so both arrays may be the same.
    const float x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
    const float byRotation[4][4] = {{x, y, w, h}, {1.0f - y - h, x, h, w}, {1.0f - x - w, 1.0f - y - h, w, h}, {y, 1.0f - x - w, h, w}};
    if (rotation >= 4)
        return;
    for (uint32 k = 0; k < 4; ++k)
        rotated[k] = byRotation[rotation][k];
}
}
