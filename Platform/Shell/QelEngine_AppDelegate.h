#pragma once

#include "Platform/Shell/QelEngine_GLView.h"
#include "Platform/Shell/QelEngine_SplashView.h"

namespace Quorin::Platform
{
// The application: launches the view, turns the host's focus, minimise, restore and quit events into
// the life cycle (each one posted to the notification queue, where native plug-ins receive it;
// becoming inactive, active and terminating also reach the view) and runs the loop that pumps events
// and timer ticks.
class QelEngine_AppDelegate
{
public:
    // Called after each pass of the loop.
    using LoopCallback = void (*)(QelEngine_AppDelegate& application, void* userData);

    // The notification queue becomes the centre where the engine's plug-ins observe, while this lives.
    explicit QelEngine_AppDelegate(PlatformHost& host);
    ~QelEngine_AppDelegate();
    QelEngine_AppDelegate(const QelEngine_AppDelegate&) = delete;
    QelEngine_AppDelegate& operator=(const QelEngine_AppDelegate&) = delete;

    // The launch sequence; false when the view could not be made (launch still completes: the
    // loop then runs nothing).
    bool DidFinishLaunching(uint16 width, uint16 height, const QelEngine_ViewOptions& options, const QelEngine_ViewLaunch& launch,
                            const char* launchOptions);
    void WillResignActive();
    void DidBecomeActive();
    void WillEnterForeground();
    void DidEnterBackground();
    void WillTerminate();
    void DidReceiveMemoryWarning();
    // Posted for plug-ins; true.
    bool HandleOpenURL(const char* url);

    // Hands every pending host event to the life cycle or the view; false once the host or the system
    // asked to quit.
    bool PumpEvents();
    // Until the engine stops, the host quits or `maxFrames` of the view's frames have passed, run or
    // paused (0: no limit). Paced: ticks come on the timer, the loop sleeps between them; unpaced: a tick on every
    // pass while active (batch runs), on the timer while inactive.
    void Run(uint32 maxFrames, bool paced);
    void SetLoopCallback(LoopCallback callback, void* userData);
    // One accelerometer sample: the host's latest, handed to the engine with z turned to the engine's
    // side of the screen. The loop takes one every kAccelerometerInterval.
    void Accelerate();
    static constexpr double kAccelerometerInterval = 1.0 / 30.0;

    [[nodiscard]] QelEngine_GLView& GetView() { return oView; }
    [[nodiscard]] QelEngine_SplashView& GetSplashView() { return oSplashView; }
    [[nodiscard]] bool HasView() const { return bViewCreated; }
    [[nodiscard]] bool IsTerminated() const { return bTerminated; }
    [[nodiscard]] bool IsActive() const { return bActive; }

private:
    void Post(const char* name, const char* key = nullptr, const char* value = nullptr);
    // Terminates once the system asked the player to quit (`QuitSignals`), with a line that says so.
    void TakeQuitSignal();
    void CreateSplashView(const EngineCore::String& bundleFolder, uint16 windowHeight);

    PlatformHost& rHost;
    QelEngine_GLView oView;
    QelEngine_SplashView oSplashView;
    bool bViewCreated = false;
    bool bActive = true;
    bool bBackground = false;
    bool bTerminated = false;
    EngineCore::Timer oAccelerometerTimer;
    LoopCallback pfnLoopCallback = nullptr;
    void* pLoopUserData = nullptr;
};
}
