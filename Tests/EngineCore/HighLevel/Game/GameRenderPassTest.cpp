/*
 * Checks which views a kernel frame draws, in what order, in which viewport and what happens when
 * drawing fails. Most tests replace the renderer through the kernel hooks with one that stores a
 * Draw for each view. RenderFrame() makes a game current, runs Kernel::Render() and returns those
 * draws, and as each user has its own viewport x, the list of x values tells who was drawn.
 * InitGraphics() has to come first, because without a device and a main render target the kernel
 * refuses the frame. The last fixture keeps the engine's own renderer and judges it by the log and
 * the device state.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/Game/GameRenderPass.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <array>
#include <bit>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::Lines;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingPlugin;
using Viewport = std::array<float, 4>;

// One view as the renderer was asked to draw it.
struct Draw
{
    // Null when the user drawn is in no scene, or when there is no user at all.
    Scene* pScene;
    bool bClear;
    Viewport aViewport;
    // In the order the scene lists them, with the camera of the user being drawn first.
    std::vector<Object*> aCameras;
    size_t iHUDTrees;
    uint8 iStereoMode;
    float fSeparation;
};

// A renderer that writes down each view instead of drawing it, and can fail one on request.
class RecordingRenderer : public Renderer
{
public:
    // Static because the kernel creates the renderer itself through a hook and the tests hold no
    // object of this type. AdjustHooks() resets the three values, as they outlive a single test.
    static inline std::vector<Draw> aDraws;
    // Zero-based index of the draw that is to fail. No draw has index -1, so that value lets all
    // of them succeed.
    static inline int iFailingDraw = -1;
    // Stereoscopic frames go through the renderer's own eyes, each written down as a view.
    static inline bool bEyes = false;

    bool Render(Scene* scene, bool clear) override { return Record(scene, clear, 0, 0.0f); }
    bool RenderStereoscopic(Scene* scene, const RendererStereoscopicSettings& settings, bool clear) override
    {
        // With bEyes set, the base class splits the frame and each eye comes back through
        // Render(), so two draws are stored with mode 0. Otherwise a single draw keeps the mode
        // and the separation that were asked for.
        return bEyes ? Renderer::RenderStereoscopic(scene, settings, clear) : Record(scene, clear, settings.iMode, settings.fSeparation);
    }

private:
    bool Record(Scene* scene, bool clear, uint8 mode, float separation)
    {
        // The pass puts each user's viewport on the main target before it calls the renderer, so
        // it has to be read now. After the frame the target has its old viewport back.
        const float* viewport = Kernel::GetInstance()->GetMainRenderTarget()->GetViewport();
        Draw draw{scene, clear, {viewport[0], viewport[1], viewport[2], viewport[3]}, {}, GetHUDManager().GetHUDTreeCount(), mode, separation};
        if (scene)
            for (Object* camera : scene->GetViewingCameras())
                draw.aCameras.push_back(camera);
        // The view is ended here because no real drawing does it. Its cameras and HUD trees have
        // been read by this point.
        EndView();
        aDraws.push_back(draw);
        // The draw is already stored, so its index is the size less one: with iFailingDraw at 0
        // the first draw is recorded and then reported as failed.
        return int(aDraws.size()) - 1 != iFailingDraw;
    }
};

class GameRenderPassTest : public GameTest
{
protected:
    void AdjustHooks(KernelHooks& hooks) override
    {
        hooks.oRenderer.pfnCreate = []() -> Renderer* { return new (QUORIN_HERE) RecordingRenderer(); };
        hooks.oRenderer.pfnDestroy = [](Renderer* renderer) { delete renderer; };
        RecordingRenderer::aDraws.clear();
        RecordingRenderer::iFailingDraw = -1;
        RecordingRenderer::bEyes = false;
    }

    void InitGraphics()
    {
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper
        // alone, not the calling test.
        ASSERT_TRUE(Device()->Init({.iWidth = 320, .iHeight = 480}));
        pKernel->SetMainRenderTarget(Device()->GetMainRenderTarget());
    }

    GFXDevice* Device() const { return pKernel->GetGFXDevice(); }

    // The render pass of one kernel frame for the game.
    std::vector<Draw> RenderFrame(Game* game)
    {
        // Emptied first, so the result holds the views of this one frame.
        RecordingRenderer::aDraws.clear();
        pKernel->SetCurrentGame(game);
        pKernel->Render(false);
        // The game is current just for the length of the pass, so that a later Kernel::Render()
        // does not draw it by accident.
        pKernel->SetCurrentGame(nullptr);
        return RecordingRenderer::aDraws;
    }

    // A started game whose users 0 to count - 1 each see a viewport of their own: x = ID / 10.
    Game* NewGameWithUsers(uint32 count)
    {
        Game* game = NewGame();
        EXPECT_TRUE(game->Start());
        for (uint32 id = 0; id < count; ++id)
        {
            // Start() has already made user 0, so that one is fetched and the others are created.
            // User 3, for example, gets x = 0.3.
            GamePlayer* user = id ? game->CreatePlayer(id, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID) : game->GetPlayer(0);
            const float viewport[4] = {float(id) / 10.0f, 0.0f, 0.5f, 0.5f};
            user->SetViewport(viewport);
        }
        return game;
    }

    Object* NewCamera(Game* game)
    {
        // The model is made on the first call and shared afterwards, while each call returns a new
        // object. A test that had made another model before would get that one instead.
        if (aModels.empty())
            NewModel("Eye", Object::kTypeCamera);
        return game->CreateRuntimeObject(aModels[0], Game::kNextRuntimeObjectID);
    }

    static std::vector<float> Xs(const std::vector<Draw>& draws)
    {
        std::vector<float> xs;
        for (const Draw& draw : draws)
            xs.push_back(draw.aViewport[0]);
        return xs;
    }
};

TEST_F(GameRenderPassTest, WithoutATargetOrWithoutADeviceTheFrameIsRefused)
{
    Game* game = NewGame();
    {
        // The inner scope ends this recorder before the second one starts, so that each sees the
        // warning of its own frame.
        LogRecorder log;
        EXPECT_TRUE(RenderFrame(game).empty());
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 2, "Kernel::Render ( ) failed : main render target not set"}}));
    }
    GFXRenderTarget* target = new (QUORIN_HERE) GFXRenderTarget();
    pKernel->SetMainRenderTarget(target);
    // Gives up the test's own reference. The kernel keeps the target, since the next frame gets
    // past the check for a missing one.
    target->Release();
    LogRecorder log;
    EXPECT_TRUE(RenderFrame(game).empty());
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 2, "Kernel::Render ( ) failed : main renderer not set"}}));
    EXPECT_FALSE(pKernel->HasRenderer());
    // A refused frame is not a failed one: nothing was attempted, so the failure flag stays down.
    EXPECT_FALSE(pKernel->HasRenderFailed());
}

TEST_F(GameRenderPassTest, UsersAreDrawnByDisplayThenPriorityThenID)
{
    InitGraphics();
    Game* game = NewGameWithUsers(5);
    game->GetPlayer(3)->SetRenderPriority(200);
    game->GetPlayer(1)->SetDisplayIndex(1);
    game->GetPlayer(4)->SetRenderPriority(10);
    // With no filter set, user 1 on display 1 is left out. The rest follow by priority: user 3
    // (200), users 0 and 2 (127, by ID) and user 4 (10).
    EXPECT_EQ(Xs(RenderFrame(game)), (std::vector<float>{0.3f, 0.0f, 0.2f, 0.4f}));
    // The users' viewports were put on this target one after another, so the pass has to restore
    // the original at the end.
    const float* restored = Device()->GetMainRenderTarget()->GetViewport();
    EXPECT_EQ(Viewport({restored[0], restored[1], restored[2], restored[3]}), Viewport({0.0f, 0.0f, 1.0f, 1.0f}));

    // A filter decides for every display, display 0 included.
    std::vector<uint8> asked;
    pKernel->GetHost().SetUserRenderFilterCallback(
        [](uint8 display, void* data) {
            static_cast<std::vector<uint8>*>(data)->push_back(display);
            return true;
        },
        &asked);
    // The filter accepts display 1 as well, so user 1 now appears, last because the display is
    // compared before the priority.
    EXPECT_EQ(Xs(RenderFrame(game)), (std::vector<float>{0.3f, 0.0f, 0.2f, 0.4f, 0.1f}));
    // The filter is asked once for each user, not once for each display: four users are on display
    // 0 and one is on display 1.
    EXPECT_EQ(asked, (std::vector<uint8>{0, 0, 0, 0, 1}));
    // Refusing display 0 works too, and leaves user 1 alone.
    pKernel->GetHost().SetUserRenderFilterCallback([](uint8 display, void*) { return display == 1; }, nullptr);
    EXPECT_EQ(Xs(RenderFrame(game)), (std::vector<float>{0.1f}));
    pKernel->GetHost().SetUserRenderFilterCallback(nullptr, nullptr);
}

TEST_F(GameRenderPassTest, UsersNotToBeDrawnAreSkippedAndTheClearModeIsPassedOn)
{
    InitGraphics();
    Game* game = NewGameWithUsers(4);
    game->GetPlayer(1)->EnableRendering(false);
    // The width is above zero but far too small to show anything. Such a viewport is skipped like
    // an empty one.
    const float thin[4] = {0.2f, 0.0f, 0.0000005f, 1.0f};
    game->GetPlayer(2)->SetViewport(thin);
    game->GetPlayer(3)->SetClearMode(1);
    const std::vector<Draw> draws = RenderFrame(game);
    ASSERT_EQ(Xs(draws), (std::vector<float>{0.0f, 0.3f}));
    EXPECT_TRUE(draws[0].bClear);
    // User 3 has clear mode 1, which reaches the renderer as no clearing. User 0 keeps the default
    // mode 0 and is cleared.
    EXPECT_FALSE(draws[1].bClear);
    // Just the drawn user's own tree is present, although four users exist.
    EXPECT_EQ(draws[0].iHUDTrees, 1u);
    EXPECT_EQ(draws[0].pScene, nullptr);
}

TEST_F(GameRenderPassTest, TheViewportFollowsTheScreenRotation)
{
    InitGraphics();
    Game* game = NewGameWithUsers(1);
    struct Case
    {
        Viewport aUser;
        uint32 iRotation;
        Viewport aExpected;
    };
    // With x, y, w, h, rotation 1 gives (1-y-h, x, h, w): for y = 0.2 and h = 0.4, the new x is
    // 0.4. Rotation 2 gives (1-x-w, 1-y-h, w, h) and rotation 3 gives (y, 1-x-w, h, w). Rotation 4
    // ignores the user's viewport and yields the full target.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0, {0.1f, 0.2f, 0.3f, 0.4f}}, {{0.1f, 0.2f, 0.3f, 0.4f}, 1, {0.4f, 0.1f, 0.4f, 0.3f}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, 2, {0.6f, 0.4f, 0.3f, 0.4f}}, {{0.1f, 0.2f, 0.3f, 0.4f}, 3, {0.2f, 0.6f, 0.4f, 0.3f}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, 4, {0.0f, 0.0f, 1.0f, 1.0f}}, {{0.0f, 0.0f, 0.5f, 1.0f}, 1, {0.0f, 0.0f, 1.0f, 0.5f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iRotation);
        game->GetPlayer(0)->SetViewport(test.aUser.data());
        game->SetOption(12, test.iRotation, false);
        const std::vector<Draw> draws = RenderFrame(game);
        ASSERT_EQ(draws.size(), 1u);
        // Compared with a tolerance, because sums such as 1 - 0.2 - 0.4 are not exact in floating
        // point.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(draws[0].aViewport[k], test.aExpected[k], 1e-6f) << k;
    }
}

TEST_F(GameRenderPassTest, AGameWithoutUsersIsClearedOnce)
{
    InitGraphics();
    // The game is not started and has no user 0. One empty view with clearing on is still drawn.
    const std::vector<Draw> draws = RenderFrame(NewGame());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pScene, nullptr);
    EXPECT_TRUE(draws[0].bClear);
}

TEST_F(GameRenderPassTest, EveryViewOfASceneListsItsViewersDrawnUserFirst)
{
    InitGraphics();
    Game* game = NewGameWithUsers(3);
    Scene* scene = NewScene("Level");
    Object* cameras[3];
    for (uint32 id = 0; id < 3; ++id)
    {
        GamePlayer* user = game->GetPlayer(id);
        cameras[id] = NewCamera(game);
        user->SetScene(scene);
        // Set after SetScene(), because entering a scene can choose the user's active camera
        // itself.
        user->SetActiveCamera(cameras[id]);
    }
    // User 2 stays in the scene with a camera, yet that camera must be missing from both lists
    // below, as its user is not drawn.
    game->GetPlayer(2)->EnableRendering(false);
    game->GetPlayer(1)->SetRenderPriority(200);
    const std::vector<Draw> draws = RenderFrame(game);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].pScene, scene);
    // User 1 has priority 200 and is drawn first, with its own camera leading. In the second view
    // user 0 is drawn and the same two cameras change places.
    EXPECT_EQ(draws[0].aCameras, (std::vector<Object*>{cameras[1], cameras[0]}));
    EXPECT_EQ(draws[1].aCameras, (std::vector<Object*>{cameras[0], cameras[1]}));
    // The scene is left with the camera of the user drawn last.
    EXPECT_EQ(scene->GetActiveCamera(), cameras[0]);
    for (GamePlayer* user : {game->GetPlayer(0), game->GetPlayer(1), game->GetPlayer(2)})
        user->SetScene(nullptr);
}

TEST_F(GameRenderPassTest, WithRenderingOffNothingIsDrawnButTheFrameIsPresented)
{
    InitGraphics();
    RecordingPlugin plugin{"P", QelX::Plugin::kEngineEventsVersion};
    ASSERT_TRUE(Game::AddStaticPlugin(&plugin, "Recorder"));
    Game* game = NewGameWithUsers(1);
    // Drops what the plugin reported while the game started, so that only the render events remain
    // to be compared.
    TakeHeard();
    EXPECT_EQ(RenderFrame(game).size(), 1u);
    EXPECT_EQ(TakeHeard(), (Lines{"plugin P:render begins", "plugin P:render ends"}));
    EXPECT_EQ(Device()->GetPresentedFrameCount(), 1u);

    // Option 25 at 0 turns drawing off. The plugin then hears neither event, but the presented
    // count still goes from 1 to 2.
    game->SetOption(25, 0, false);
    EXPECT_TRUE(RenderFrame(game).empty());
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(Device()->GetPresentedFrameCount(), 2u);
    // The plugin is a local variable, so the game is stopped while it still exists.
    game->Stop();
}

TEST_F(GameRenderPassTest, AStereoscopicModeReachesTheRendererWithItsModeAndEyeSeparation)
{
    InitGraphics();
    Game* game = NewGameWithUsers(1);
    game->SetOption(30, 0x102, true);
    const std::vector<Draw> draws = RenderFrame(game);
    ASSERT_EQ(draws.size(), 1u);
    // The option value 0x102 arrives as mode 2, so the 0x100 part is not passed on as part of the
    // mode.
    EXPECT_EQ(draws[0].iStereoMode, 2u);
    EXPECT_FLOAT_EQ(draws[0].fSeparation, 0.064f);
}

// Rows count from the bottom of the target: the first eye of one above the other has the upper half.
TEST_F(GameRenderPassTest, EachStereoscopicEyeIsDrawnInTheViewportOfItsMode)
{
    InitGraphics();
    Game* game = NewGameWithUsers(1);
    RecordingRenderer::bEyes = true;
    const Viewport user = {0.0f, 0.0f, 0.5f, 0.5f};
    struct Case
    {
        uint32 iMode;
        Viewport aFirst, aSecond;
    };
    // Modes 1 and 5 put the eyes side by side, and modes 2 and 6 put one above the other. These
    // use halves of the whole target and not of the user's quarter. Modes 3 and 4 draw both eyes
    // in the user's own viewport.
    const Case cases[] = {
        {1, {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}, {2, {0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}},
        {3, user, user},
        {4, user, user},
        {5, {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}, {6, {0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iMode);
        game->SetOption(30, c.iMode, true);
        const std::vector<Draw> draws = RenderFrame(game);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].aViewport, c.aFirst);
        EXPECT_EQ(draws[1].aViewport, c.aSecond);
    }
    game->Stop();
}

TEST_F(GameRenderPassTest, AFailedDrawFallsBackToSafeSettingsForThatFrameOnly)
{
    InitGraphics();
    Game* game = NewGameWithUsers(2);
    // Turns on the program switches and shadows first. The checks after the failure would pass
    // without meaning if these had been off from the start.
    Device()->SetProgramCapabilities(true, true, true);
    game->SetOption(11, 2, true);
    game->SetOption(16, 4, true);
    ASSERT_TRUE(pKernel->GetRenderer()->GetShadowManager().AreShadowsEnabled());
    RecordingRenderer::iFailingDraw = 0;
    {
        LogRecorder log;
        // There are two users but one draw: the first failure ends the pass, so user 1 is not
        // tried.
        EXPECT_EQ(RenderFrame(game).size(), 1u);
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 1, "Unhandled exception during render... please update your drivers."}}));
    }
    EXPECT_TRUE(pKernel->HasRenderFailed());
    EXPECT_FALSE(Device()->IsProgramSwitchOn(0));
    EXPECT_FALSE(Device()->IsProgramSwitchOn(1));
    EXPECT_FALSE(pKernel->GetRenderer()->GetShadowManager().AreShadowsEnabled());
    // The target current before the frame (the window's, since the device started) is current again.
    EXPECT_EQ(Device()->GetCurrentRenderTarget(), Device()->GetMainRenderTarget());
    // The failed frame is not presented.
    EXPECT_EQ(Device()->GetPresentedFrameCount(), 0u);

    RecordingRenderer::iFailingDraw = -1;
    // The next frame tries both users again, and its success clears the failure flag.
    EXPECT_EQ(RenderFrame(game).size(), 2u);
    EXPECT_FALSE(pKernel->HasRenderFailed());
}

// The engine's own renderer, drawing through the recording driver.
class GameRenderPassRendererTest : public GameRenderPassTest
{
protected:
    // Leaves the hooks untouched, so the recording renderer is not installed and RenderFrame() has
    // no draws to return. The test therefore ignores its result.
    void AdjustHooks(KernelHooks&) override {}
};

TEST_F(GameRenderPassRendererTest, ATargetWithoutPixelsIsNoDriverFault)
{
    InitGraphics();
    // The same settings as in the test of a failed draw, so that a fallback taken by mistake would
    // show in the switches and the shadows.
    Game* game = NewGameWithUsers(2);
    Device()->SetProgramCapabilities(true, true, true);
    game->SetOption(11, 2, true);
    game->SetOption(16, 4, true);
    Renderer* renderer = pKernel->GetRenderer();
    ASSERT_TRUE(renderer->GetShadowManager().AreShadowsEnabled());
    GFXRenderTarget* target = Device()->GetMainRenderTarget();
    struct Case
    {
        const char* pName;
        uint16 iWidth, iHeight;
    };
    // As a host's view of no width or no height leaves it.
    const Case cases[] = {{"no width", 0, 480}, {"no height", 320, 0}, {"neither", 0, 0}, {"both", 320, 480}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        target->SetSize(c.iWidth, c.iHeight);
        // A new recorder for each case, so that a warning is reported under the name of the size
        // that caused it.
        LogRecorder log;
        RenderFrame(game);
        EXPECT_TRUE(LogRecorder::Lines().empty());
        EXPECT_FALSE(pKernel->HasRenderFailed());
        EXPECT_TRUE(renderer->GetShadowManager().AreShadowsEnabled());
        EXPECT_TRUE(Device()->IsProgramSwitchOn(0));
        EXPECT_TRUE(Device()->IsProgramSwitchOn(1));
    }
    game->Stop();
}

TEST_F(GameRenderPassTest, TheKernelFrameDrawsEachRunningGameAfterItsUpdate)
{
    InitGraphics();
    Game* game = NewGameWithUsers(1);
    // The kernel's own frame is run here instead of RenderFrame(): it finds the started game by
    // itself, updates it once, draws its one user and presents once.
    EXPECT_TRUE(pKernel->Update());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    EXPECT_EQ(RecordingRenderer::aDraws.size(), 1u);
    EXPECT_EQ(Device()->GetPresentedFrameCount(), 1u);
    // Without a game the standalone scene (none here) is drawn.
    RecordingRenderer::aDraws.clear();
    // No game is current now, yet one view is still drawn, with a null scene.
    pKernel->Render(false);
    ASSERT_EQ(RecordingRenderer::aDraws.size(), 1u);
    EXPECT_EQ(RecordingRenderer::aDraws[0].pScene, nullptr);
}
}
}
