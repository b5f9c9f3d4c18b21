#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "Platform/Host/HostEvent.h"
#include "Platform/Services/GeoClueLocation.h"
#include "Platform/Services/V4L2Capture.h"
#include "Platform/Shell/HostLocation.h"
#include "Platform/Shell/QelEngine_ViewOptions.h"
#include "Platform/Shell/QelEngine_MoviePlayer.h"

namespace Quorin::Platform
{
class PlatformHost;
class QelEngine_SplashView;

// Where the client lives and what it runs.
struct QelEngine_ViewLaunch
{
    EngineCore::String sLibraryFolder;
    EngineCore::String sDocumentsFolder;
    EngineCore::String sCacheFolder;
    // Empty for none.
    EngineCore::String sStartupPackURI;
    EngineCore::String sMainPackURI;
    // The folder beside the packs: the splash pictures, the startup movie and relative movie URIs lie in
    // it; empty for none.
    EngineCore::String sBundleFolder;
};

// The one view of the application: it owns the drawable through its host, starts the engine through
// the bridge and pumps frames on a repeating timer (every 1/120 s while active, 0.5 s while inactive)
// that reads the engine's clock, so a test's fake clock drives it. Touches, the pointer and the keys
// reach the engine through the bridge.
class QelEngine_GLView
{
public:
    static constexpr double kActiveInterval = 1.0 / 120.0;
    static constexpr double kInactiveInterval = 0.5;
    // More fingers than this are tracked but never reported.
    static constexpr uint32 kMaxTrackedFingers = 16;

    explicit QelEngine_GLView(PlatformHost& host) : rHost(host) {}
    QelEngine_GLView(const QelEngine_GLView&) = delete;
    QelEngine_GLView& operator=(const QelEngine_GLView&) = delete;
    ~QelEngine_GLView();

    // Makes the context and the drawable of width x height points, starts the client with the packs,
    // runs one frame and one tick. False when no context or drawable can be had.
    bool InitWithFrame(uint16 width, uint16 height, const QelEngine_ViewOptions& options, const QelEngine_ViewLaunch& launch);
    bool CreateFramebuffer();
    void DestroyFramebuffer() { bFramebuffer = false; }

    // One timer tick.
    void DrawView();
    void StartAnimation();
    void StopAnimation() { bAnimating = false; }
    void SetAnimationInterval(double seconds);
    [[nodiscard]] double GetAnimationInterval() const { return fAnimationInterval; }
    [[nodiscard]] bool IsAnimating() const { return bAnimating; }
    // Runs the tick when the timer's interval has passed since its last tick; true when it ran.
    bool FireTimerIfDue();
    // Seconds until the next tick is due (0 when due).
    [[nodiscard]] double GetTimeToNextTick();

    void ApplicationWillResignActive();
    void ApplicationDidBecomeActive();
    void ApplicationWillStop();

    // Drawn over each presented frame until it has faded; asked to fade once the game has run
    // kSplashGameFrames frames. Null for none.
    void SetSplashView(QelEngine_SplashView* splash) { pSplashView = splash; }
    static constexpr uint32 kSplashGameFrames = 2;

    // A pointer, finger or key event of the host; while a full-screen movie plays, a press skips it.
    void HandleInput(const HostEvent& event);
    // The end of a run of host events: a key pressed without text reaches the engine now.
    void FlushPressedKey();

    // The movie the engine's play-movie callback asks for: true once it plays full screen.
    bool PlayMovieAtURL(const char* path);
    // Plays the startup movie when one lay in the bundle at launch, once the game has run its first
    // frame (the pack is open and the graphics device made by then); called at the end of launch.
    void PlayDefaultMovieIfAny();
    [[nodiscard]] bool IsStartupMoviePending() const { return bStartupMovieNeedsToBePlayed || bStartupMovieIsPlaying; }
    [[nodiscard]] bool IsMoviePlaying() const { return oMoviePlayer.IsPlaying(); }
    // The movie playing is still on its way from the network.
    [[nodiscard]] bool IsMovieDownloading() const { return oMoviePlayer.IsDownloading(); }

    // Set once the engine asked to quit and the client was shut down.
    [[nodiscard]] bool IsStopped() const { return bStopped; }
    // Stopped because the game quit by itself, not on a failure.
    [[nodiscard]] bool HasGameQuit() const { return bGameQuit; }
    [[nodiscard]] uint32 GetEngineFramesRun() const { return iEngineFramesRun; }
    // The frames a paused view's ticks stood for, at the active rate: they pass without running.
    [[nodiscard]] uint32 GetFramesPaused() const { return iFramesPaused; }
    [[nodiscard]] uint32 GetFramesPassed() const { return iEngineFramesRun + iFramesPaused; }
    [[nodiscard]] uint32 GetBackingWidth() const { return iBackingWidth; }
    [[nodiscard]] uint32 GetBackingHeight() const { return iBackingHeight; }
    [[nodiscard]] bool HasFramebuffer() const { return bFramebuffer; }
    // Pixels per point of the drawable made.
    [[nodiscard]] float GetContentScale() const { return fContentScale; }
    // The drawable's samples per pixel, 0 without multisampling: what was asked, capped by the machine.
    [[nodiscard]] uint32 GetMSAASamples() const { return iMSAASamples; }

    // The view's point (x, y) in normalised device coordinates: -1 to 1, y upwards.
    void ToDeviceCoordinates(float x, float y, float& deviceX, float& deviceY) const;

private:
    struct Finger
    {
        uint64 iFinger = 0;
        // 1 began, 2 moved, 3 stationary, 4 ended, 5 cancelled.
        int iPhase = 0;
        float fX = 0.0f;
        float fY = 0.0f;
        // Taps in a row at about one place, this touch included.
        int iTapCount = 1;
    };

    void HandleFinger(const HostEvent& event);
    // The tap count of a touch beginning at (x, y) now.
    int CountTap(float x, float y);
    // The touch callbacks: mouse emulation while exactly one finger touches, then the report.
    void HandleTouches(int phase);
    void HandleMultiTouch();
    void HandleText(const char* text);
    // After each presented frame: the keyboard up while the engine needs it, down once it does not,
    // and its text taken again when the focus moved to another edit component.
    void SyncVirtualKeyboard();
    void ShowVirtualKeyboard();
    void ResetVirtualKeyboard();
    void HideVirtualKeyboard();
    // While the keyboard is up its field takes typed text and the keys that edit it; true when the
    // event was the field's.
    bool HandleVirtualKeyboardInput(const HostEvent& event);
    // After the engine's frame: its depth is not needed again, so it need not be kept.
    void DiscardDepth();
    // The host hears it first.
    void StopClient();
    void MyMovieFinishedCallback();
    void StartDefaultMovie();
    // The game has run its first frame and runs no other until the startup movie has ended.
    [[nodiscard]] bool IsHeldForStartupMovie() const;

    PlatformHost& rHost;
    uint32 iBackingWidth = 0;
    uint32 iBackingHeight = 0;
    float fContentScale = 1.0f;
    uint16 iViewWidth = 0;
    uint32 iMSAASamples = 0;
    // The context discards attachments (the extension is there).
    bool bCanDiscard = false;
    bool bFramebuffer = false;
    bool bVirtualKeyboardVisible = false;
    // A key pressed whose text, when it types any, comes as the next event: the two are one keyboard
    // event for the engine. 255 for none.
    uint8 iPressedKeyCode = 255;
    // The keyboard's field, while it exists: its whole text (the engine gets it after every change)
    // and the engine's edit component it was last shown or reset for.
    bool bVirtualKeyboardField = false;
    EngineCore::String sVirtualKeyboardText;
    void* pVirtualKeyboardTarget = nullptr;
    bool bAnimating = false;
    bool bStopped = false;
    bool bGameQuit = false;
    double fAnimationInterval = kActiveInterval;
    EngineCore::Timer oTimer;
    uint32 iEngineFramesRun = 0;
    uint32 iFramesPaused = 0;
    EngineCore::Array<Finger> aFingers;
    // Where and when the last touch began (or, once lifted, ended), and its tap count (0: none yet).
    float fLastTapX = 0.0f;
    float fLastTapY = 0.0f;
    uint64 iLastTapTime = 0;
    int iLastTapCount = 0;
    QelEngine_SplashView* pSplashView = nullptr;
    // The startup movie, "Default.ogg" in the bundle folder.
    EngineCore::String sStartupMovieName;
    bool bStartupMovieNeedsToBePlayed = false;
    bool bStartupMovieRequested = false;
    bool bStartupMovieIsPlaying = false;
    // From the startup movie's start: how long it held the game.
    EngineCore::Timer oStartupMovieTimer;
    bool bOverlayMovieIsPlaying = false;
    QelEngine_MoviePlayer oMoviePlayer{[](void* view) { static_cast<QelEngine_GLView*>(view)->MyMovieFinishedCallback(); }, this};
    // The machine's location service, reached only once a script asks for it.
    GeoClueLocation oLocation;
    // With the host's compass for the heading.
    HostLocation oLocationSource{oLocation, rHost};
    // The machine's cameras, listed when the engine's capture device is made.
    V4L2Capture oCamera;
};
}
