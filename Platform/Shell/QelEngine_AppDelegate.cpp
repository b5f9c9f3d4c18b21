#include "Platform/Shell/QelEngine_AppDelegate.h"

#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Platform/Host/PlatformHost.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Platform/Shell/QelEngine_NotificationCenter.h"
#include "Platform/Shell/QuitSignals.h"

#include <unistd.h>

namespace Quorin::Platform
{
namespace
{
// What plug-ins find under "application": the process has no application object to hand out.
constexpr const char* kApplication = "QelPlayer";
// The longest sleep between two looks at the host's events.
constexpr double kLongestSleep = 0.002;
}

QelEngine_AppDelegate::QelEngine_AppDelegate(PlatformHost& host) : rHost(host), oView(host)
{
    EngineCore::GameNativePlugins::SetNotificationCenter(&QelEngine_NotificationCenter::GetSharedInstance());
}

QelEngine_AppDelegate::~QelEngine_AppDelegate()
{
    if (EngineCore::GameNativePlugins::GetNotificationCenter() == &QelEngine_NotificationCenter::GetSharedInstance())
        EngineCore::GameNativePlugins::SetNotificationCenter(nullptr);
}

void QelEngine_AppDelegate::Post(const char* name, const char* key, const char* value)
{
    QelEngine_NotificationParams params;
    params.Insert("application", kApplication);
    if (key)
        params.Insert(key, value);
    QelEngine_NotificationCenter::PostNotificationName(name, &params);
}

bool QelEngine_AppDelegate::DidFinishLaunching(uint16 width, uint16 height, const QelEngine_ViewOptions& options,
                                               const QelEngine_ViewLaunch& launch, const char* launchOptions)
{
    Post("applicationDidFinishLaunchingWithOptions", "launchOptions", launchOptions);
    bViewCreated = oView.InitWithFrame(width, height, options, launch);
    // The idle timer is off while the game runs: the screen never blanks under it.
    rHost.SetWakeLock(true);
    oAccelerometerTimer.Reset();
    // An engine that stopped in its first frames has no timer to run.
    if (bViewCreated && !oView.IsStopped())
    {
        oView.SetAnimationInterval(QelEngine_GLView::kActiveInterval);
        oView.StartAnimation();
        CreateSplashView(launch.sBundleFolder, height);
        oView.PlayDefaultMovieIfAny();
    }
    return bViewCreated;
}

void QelEngine_AppDelegate::CreateSplashView(const EngineCore::String& bundleFolder, uint16 windowHeight)
{
    if (oSplashView.Create(bundleFolder, windowHeight))
        oView.SetSplashView(&oSplashView);
}

void QelEngine_AppDelegate::WillResignActive()
{
    Post("applicationWillResignActive");
    if (bViewCreated && bActive)
        oView.ApplicationWillResignActive();
    bActive = false;
}

void QelEngine_AppDelegate::DidBecomeActive()
{
    Post("applicationDidBecomeActive");
    if (bViewCreated && !bActive)
        oView.ApplicationDidBecomeActive();
    bActive = true;
}

// Plug-ins listen for this name, "Did" although the event comes before the move.
void QelEngine_AppDelegate::WillEnterForeground() { Post("applicationDidEnterForeground"); }

void QelEngine_AppDelegate::DidEnterBackground() { Post("applicationDidEnterBackground"); }

void QelEngine_AppDelegate::WillTerminate()
{
    if (bTerminated)
        return;
    // However the run ends, it ends within the stop's time.
    QuitSignals::Arm("the run ended");
    Post("applicationWillTerminate");
    bTerminated = true;
    rHost.SetWakeLock(false);
    if (bViewCreated)
        oView.ApplicationWillStop();
}

void QelEngine_AppDelegate::DidReceiveMemoryWarning()
{
    Post("applicationDidReceiveMemoryWarning");
    EngineCore::Log::Message(EngineCore::LogCategory::kNone, "applicationDidReceiveMemoryWarning\n");
}

bool QelEngine_AppDelegate::HandleOpenURL(const char* url)
{
    Post("applicationHandleOpenURL", "url", url);
    return true;
}

// A request from the system ends the game as a closed window does: the game's last frame and its saves
// come first, then the player leaves with the status of a run that ended as asked.
void QelEngine_AppDelegate::TakeQuitSignal()
{
    if (const int signal = QuitSignals::Take(); signal && !bTerminated)
    {
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone, "Stopping: the system asked the player to quit (%s)", QuitSignals::GetName(signal));
        WillTerminate();
    }
}

bool QelEngine_AppDelegate::PumpEvents()
{
    TakeQuitSignal();
    HostEvent event;
    while (!bTerminated && rHost.PollEvent(event))
    {
        switch (event.eKind)
        {
        case HostEvent::kQuit:
            EngineCore::Log::Message(EngineCore::LogCategory::kNone, "Stopping: the window was closed");
            QuitSignals::Arm("the window was closed");
            WillTerminate();
            break;
        case HostEvent::kFocusLost:
            if (bActive)
                WillResignActive();
            break;
        case HostEvent::kFocusGained:
            if (!bActive)
                DidBecomeActive();
            break;
        // A minimised window is an application in the background: inactive first, as a phone's goes.
        case HostEvent::kMinimized:
            if (bActive)
                WillResignActive();
            if (!bBackground)
                DidEnterBackground();
            bBackground = true;
            break;
        case HostEvent::kRestored:
            if (bBackground)
                WillEnterForeground();
            bBackground = false;
            if (!bActive)
                DidBecomeActive();
            break;
        default:
            if (bViewCreated)
                oView.HandleInput(event);
            break;
        }
    }
    if (bViewCreated)
        oView.FlushPressedKey();
    return !bTerminated;
}

void QelEngine_AppDelegate::Run(uint32 maxFrames, bool paced)
{
    while (bViewCreated && PumpEvents() && !oView.IsStopped() && (!maxFrames || oView.GetFramesPassed() < maxFrames))
    {
        if (!paced && bActive)
            oView.DrawView();
        else if (!oView.FireTimerIfDue())
        {
            const double wait = oView.GetTimeToNextTick();
            usleep(useconds_t((wait < kLongestSleep ? wait : kLongestSleep) * 1e6));
        }
        oAccelerometerTimer.Update();
        if (oAccelerometerTimer.GetElapsed() >= kAccelerometerInterval)
        {
            oAccelerometerTimer.Reset();
            Accelerate();
        }
        if (pfnLoopCallback)
            pfnLoopCallback(*this, pLoopUserData);
    }
}

void QelEngine_AppDelegate::Accelerate()
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (rHost.ReadAcceleration(x, y, z))
        QelEngine_OnAcceleration(x, y, -z);
}

void QelEngine_AppDelegate::SetLoopCallback(LoopCallback callback, void* userData)
{
    pfnLoopCallback = callback;
    pLoopUserData = userData;
}
}
